#include "tools/approvals/ApprovalManagers.h"

#include "core/json/ValueContainer.h"
#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"
#include "tools/approvals/ApplicationNames.h"
#include "tools/files/Paths.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>
#include <QTimeZone>

#include <chrono>

namespace vx {
namespace {

// The shared managers belong to the GUI thread whichever thread asks for them first.
template <typename Manager>
Manager* onGuiThread(Manager* made)
{
    if (QCoreApplication* application = QCoreApplication::instance(); application && made->thread() != application->thread())
        made->moveToThread(application->thread());
    return made;
}

// A stored Boolean; anything else is false.
bool approvalFlag(const Preferences& preferences, const QString& key)
{
    const std::optional<QVariant> value = preferences.object(key);
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

QString approvalKey(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

// --- The five-minute window.

bool TemporaryApprovalWindow::isOpen(bool& changed)
{
    changed = false;
    if (!until_)
        return false;
    if (*until_ > scheduler_.now())
        return true;
    until_.reset();
    changed = true;
    return false;
}

QDateTime TemporaryApprovalWindow::untilDate() const
{
    if (!until_)
        return QDateTime();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(until_->time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(milliseconds.count(), QTimeZone::utc());
}

bool TemporaryApprovalWindow::openForFiveMinutes()
{
    return set(scheduler_.now() + std::chrono::seconds(300));
}

bool TemporaryApprovalWindow::set(std::optional<TimePoint> until)
{
    if (until == until_)
        return false;
    until_ = until;
    return true;
}

// --- Apply element patch.

ApplyElementPatchRequestManager::ApplyElementPatchRequestManager(QObject* parent) : QObject(parent) {}

ApplyElementPatchRequestManager& ApplyElementPatchRequestManager::shared()
{
    static ApplyElementPatchRequestManager* manager = onGuiThread(new ApplyElementPatchRequestManager());
    return *manager;
}

QList<ApprovalChoice<ApplyElementPatchApprovalMode>> ApplyElementPatchRequestManager::choices()
{
    return {{QStringLiteral("Apply Edit"), ApprovalMode::once}, {QStringLiteral("Deny"), std::nullopt}};
}

// --- Capture screen.

CaptureScreenRequestManager::CaptureScreenRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent)
    : QObject(parent), preferences_(preferences), window_(scheduler)
{
}

CaptureScreenRequestManager& CaptureScreenRequestManager::shared()
{
    static CaptureScreenRequestManager* manager =
        onGuiThread(new CaptureScreenRequestManager(Preferences::shared(), Scheduler::system()));
    return *manager;
}

bool CaptureScreenRequestManager::alwaysApproved() const
{
    return approvalFlag(preferences_, approvalKey(alwaysApprovedKey));
}

void CaptureScreenRequestManager::setAlwaysApproved(bool approved)
{
    preferences_.set(approvalKey(alwaysApprovedKey), approved);
    Q_EMIT alwaysApprovedChanged();
}

QSet<QString> CaptureScreenRequestManager::approvedBundleIds() const
{
    return readStringSet(preferences_, approvalKey(approvedBundleIdsKey));
}

void CaptureScreenRequestManager::setApprovedBundleIds(const QSet<QString>& bundleIds)
{
    writeStringSet(preferences_, approvalKey(approvedBundleIdsKey), bundleIds);
    Q_EMIT approvedBundleIdsChanged();
}

void CaptureScreenRequestManager::setTemporarilyApprovedUntil(std::optional<TimePoint> until)
{
    if (window_.set(until))
        Q_EMIT temporarilyApprovedUntilChanged();
}

bool CaptureScreenRequestManager::isBundleRequest(const Parameters& parameters)
{
    return parameters.bundleId.has_value() && !parameters.windowIds.has_value();
}

bool CaptureScreenRequestManager::isPreApproved(const Parameters& parameters)
{
    if (alwaysApproved())
        return true;
    bool closed = false;
    const bool open = window_.isOpen(closed);
    if (closed)
        Q_EMIT temporarilyApprovedUntilChanged();
    if (open)
        return true;
    return isBundleRequest(parameters) && approvedBundleIds().contains(*parameters.bundleId);
}

void CaptureScreenRequestManager::applyApprovalMode(const ApprovalMode& mode)
{
    switch (mode.kind) {
    case ApprovalMode::Kind::once:
        break;
    case ApprovalMode::Kind::fiveMinutes:
        if (window_.openForFiveMinutes())
            Q_EMIT temporarilyApprovedUntilChanged();
        break;
    case ApprovalMode::Kind::all:
        setAlwaysApproved(true);
        break;
    case ApprovalMode::Kind::bundleId:
        if (mode.input && mode.input->bundleId) {
            QSet<QString> bundleIds = approvedBundleIds();
            bundleIds.insert(*mode.input->bundleId);
            setApprovedBundleIds(bundleIds);
        }
        break;
    }
}

std::optional<QString> CaptureScreenRequestManager::requestDescription(const Parameters& parameters,
                                                                       const ApplicationNameLookup& names)
{
    if (parameters.windowIds)
        return QStringLiteral("Capture %1 window(s)").arg(parameters.windowIds->size());
    if (parameters.bundleId)
        return QStringLiteral("Capture all '") + applicationDisplayName(*parameters.bundleId, names) +
               QStringLiteral("' windows");
    if (parameters.displayIds)
        return QStringLiteral("Capture %1 screen(s)").arg(parameters.displayIds->size());
    if (parameters.allScreens && parameters.allScreens->isTrue())
        return QStringLiteral("Capture all screens");
    return std::nullopt;
}

QList<ApprovalChoice<CaptureScreenApprovalMode>> CaptureScreenRequestManager::choices(const Parameters& parameters,
                                                                                     const ApplicationNameLookup& names)
{
    QList<ApprovalChoice<ApprovalMode>> choices = {
        {QStringLiteral("Allow"), ApprovalMode::once()},
        {QStringLiteral("Allow for 5 minutes"), ApprovalMode::fiveMinutes()},
        {QStringLiteral("Allow indefinitely"), ApprovalMode::all()},
    };
    if (isBundleRequest(parameters))
        choices.append({QStringLiteral("Allow indefinitely for '") + applicationDisplayName(*parameters.bundleId, names) +
                            QStringLiteral("' only"),
                        ApprovalMode::bundleId(parameters)});
    choices.append({QStringLiteral("Deny"), std::nullopt});
    return choices;
}

// --- File discovery.

FileDiscoveryRequestManager::FileDiscoveryRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent)
    : QObject(parent), preferences_(preferences), window_(scheduler)
{
}

FileDiscoveryRequestManager& FileDiscoveryRequestManager::shared()
{
    static FileDiscoveryRequestManager* manager =
        onGuiThread(new FileDiscoveryRequestManager(Preferences::shared(), Scheduler::system()));
    return *manager;
}

bool FileDiscoveryRequestManager::alwaysApproved() const
{
    return approvalFlag(preferences_, approvalKey(alwaysApprovedKey));
}

void FileDiscoveryRequestManager::setAlwaysApproved(bool approved)
{
    preferences_.set(approvalKey(alwaysApprovedKey), approved);
    Q_EMIT alwaysApprovedChanged();
}

void FileDiscoveryRequestManager::setTemporarilyApprovedUntil(std::optional<TimePoint> until)
{
    if (window_.set(until))
        Q_EMIT temporarilyApprovedUntilChanged();
}

bool FileDiscoveryRequestManager::isPreApproved(const Parameters&)
{
    if (alwaysApproved())
        return true;
    bool closed = false;
    const bool open = window_.isOpen(closed);
    if (closed)
        Q_EMIT temporarilyApprovedUntilChanged();
    return open;
}

void FileDiscoveryRequestManager::applyApprovalMode(const ApprovalMode& mode)
{
    switch (mode) {
    case ApprovalMode::once:
        break;
    case ApprovalMode::fiveMinutes:
        if (window_.openForFiveMinutes())
            Q_EMIT temporarilyApprovedUntilChanged();
        break;
    case ApprovalMode::all:
        setAlwaysApproved(true);
        break;
    }
}

std::optional<QString> FileDiscoveryRequestManager::findFilesRequestDescription(const Parameters& parameters)
{
    const auto* input = parameters.findFiles();
    if (!input)
        return std::nullopt;
    return QStringLiteral("Search '") + input->pattern + QStringLiteral("' in: ") +
           tools::abbreviatingWithTildeInPath(tools::standardizedPath(input->directory));
}

std::optional<QString> FileDiscoveryRequestManager::listDirectoryRequestDescription(const Parameters& parameters)
{
    const auto* input = parameters.listDirectory();
    if (!input)
        return std::nullopt;
    return QStringLiteral("In: ") + tools::abbreviatingWithTildeInPath(tools::standardizedPath(input->path));
}

QList<ApprovalChoice<FileDiscoveryApprovalMode>> FileDiscoveryRequestManager::choices()
{
    return {{QStringLiteral("Allow"), ApprovalMode::once},
            {QStringLiteral("Allow search & list for 5 minutes"), ApprovalMode::fiveMinutes},
            {QStringLiteral("Allow search & list indefinitely"), ApprovalMode::all},
            {QStringLiteral("Deny"), std::nullopt}};
}

// --- Read file.

QString readFileParentDirectory(const QString& path)
{
    return tools::deletingLastPathComponent(tools::standardizedPath(path));
}

ReadFileRequestManager::ReadFileRequestManager(Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences)
{
}

ReadFileRequestManager& ReadFileRequestManager::shared()
{
    static ReadFileRequestManager* manager = onGuiThread(new ReadFileRequestManager(Preferences::shared()));
    return *manager;
}

QSet<QString> ReadFileRequestManager::approvedDirectories() const
{
    return readStringSet(preferences_, approvalKey(approvedDirectoriesKey));
}

void ReadFileRequestManager::setApprovedDirectories(const QSet<QString>& directories)
{
    writeStringSet(preferences_, approvalKey(approvedDirectoriesKey), directories);
    Q_EMIT approvedDirectoriesChanged();
}

bool ReadFileRequestManager::isPreApproved(const Parameters& parameters) const
{
    return approvedDirectories().contains(readFileParentDirectory(parameters.path));
}

void ReadFileRequestManager::applyApprovalMode(const ApprovalMode& mode)
{
    if (mode.kind != ApprovalMode::Kind::directory || !mode.input)
        return;
    QSet<QString> directories = approvedDirectories();
    directories.insert(readFileParentDirectory(mode.input->path));
    setApprovedDirectories(directories);
}

QString ReadFileRequestManager::requestDescription(const Parameters& parameters)
{
    return QStringLiteral("Path: ") + tools::abbreviatingWithTildeInPath(tools::standardizedPath(parameters.path));
}

QList<ApprovalChoice<ReadFileApprovalMode>> ReadFileRequestManager::choices(const Parameters& parameters)
{
    return {{QStringLiteral("Allow"), ApprovalMode::once()},
            {QStringLiteral("Always allow reading from '") +
                 tools::abbreviatingWithTildeInPath(readFileParentDirectory(parameters.path)) + QStringLiteral("'"),
             ApprovalMode::directory(parameters)},
            {QStringLiteral("Deny"), std::nullopt}};
}

} // namespace vx
