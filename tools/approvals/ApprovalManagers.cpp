#include "tools/approvals/ApprovalManagers.h"

#include "core/files/HomeFolder.h"
#include "core/json/ValueContainer.h"
#include "core/preferences/PreferenceSets.h"
#include "core/preferences/Preferences.h"
#include "core/runtime/Scheduler.h"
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

QString visibleApprovalText(const QString& text)
{
    QString visible;
    visible.reserve(text.size());
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        switch (code) {
        case '\n':
            visible += QLatin1String("\\n");
            continue;
        case '\r':
            visible += QLatin1String("\\r");
            continue;
        case '\t':
            visible += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        const QChar::Category category = character.category();
        // Controls, format characters (direction marks and overrides, zero-width joiners) and
        // the line and paragraph separators.
        const bool joiner = code == 0x200C || code == 0x200D; // inside emoji and scripts; they hide nothing
        if ((category == QChar::Other_Control || category == QChar::Other_Format || code == 0x2028 || code == 0x2029)
            && !joiner)
            visible +=
                QStringLiteral("\\u{%1}").arg(QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            visible += character;
    }
    return visible;
}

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
    return {{tr("Apply Edit"), ApprovalMode::once}, {tr("Deny"), std::nullopt}};
}

// --- Capture screen.

CaptureScreenRequestManager::CaptureScreenRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , window_(scheduler)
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
        return tr("Capture %1 window(s)").arg(parameters.windowIds->size());
    if (parameters.bundleId)
        return tr("Capture all '%1' windows").arg(visibleApprovalText(applicationDisplayName(*parameters.bundleId, names)));
    if (parameters.displayIds)
        return tr("Capture %1 screen(s)").arg(parameters.displayIds->size());
    if (parameters.allScreens && parameters.allScreens->isTrue())
        return tr("Capture all screens");
    return std::nullopt;
}

QList<ApprovalChoice<CaptureScreenApprovalMode>> CaptureScreenRequestManager::choices(const Parameters& parameters,
                                                                                      const ApplicationNameLookup& names)
{
    QList<ApprovalChoice<ApprovalMode>> choices = {
        {tr("Allow"), ApprovalMode::once()},
        {tr("Allow for 5 minutes"), ApprovalMode::fiveMinutes()},
        {tr("Allow indefinitely"), ApprovalMode::all()},
    };
    if (isBundleRequest(parameters))
        choices.append({tr("Allow indefinitely for '%1' only")
                            .arg(visibleApprovalText(applicationDisplayName(*parameters.bundleId, names))),
                        ApprovalMode::bundleId(parameters)});
    choices.append({tr("Deny"), std::nullopt});
    return choices;
}

// --- File discovery.

FileDiscoveryRequestManager::FileDiscoveryRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , window_(scheduler)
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
    return tr("Search '%1' in: %2")
        .arg(visibleApprovalText(input->pattern),
             visibleApprovalText(homeFolder::abbreviatingTilde(tools::standardizedPath(input->directory))));
}

std::optional<QString> FileDiscoveryRequestManager::listDirectoryRequestDescription(const Parameters& parameters)
{
    const auto* input = parameters.listDirectory();
    if (!input)
        return std::nullopt;
    return tr("In: %1").arg(visibleApprovalText(homeFolder::abbreviatingTilde(tools::standardizedPath(input->path))));
}

QList<ApprovalChoice<FileDiscoveryApprovalMode>> FileDiscoveryRequestManager::choices()
{
    return {{tr("Allow"), ApprovalMode::once},
            {tr("Allow search & list for 5 minutes"), ApprovalMode::fiveMinutes},
            {tr("Allow search & list indefinitely"), ApprovalMode::all},
            {tr("Deny"), std::nullopt}};
}

// --- Read file.

QString readFileParentDirectory(const QString& path)
{
    return tools::deletingLastPathComponent(tools::standardizedPath(path));
}

ReadFileRequestManager::ReadFileRequestManager(Preferences& preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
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
    const QSet<QString> before = approvedDirectories();
    writeStringSet(preferences_, approvalKey(approvedDirectoriesKey), directories);
    // Identities of the folders kept; folders added now are bound to what is there now.
    const std::optional<QVariant> stored = preferences_.object(approvalKey(approvedDirectoryIdentitiesKey));
    const QVariantMap identities = stored ? stored->toMap() : QVariantMap();
    QVariantMap kept;
    for (const QString& directory : directories) {
        if (identities.contains(directory)) {
            kept.insert(directory, identities.value(directory));
        } else if (!before.contains(directory)) {
            if (const auto identity = tools::folderIdentityWithoutLinks(directory))
                kept.insert(directory, identity->toString());
        }
    }
    preferences_.set(approvalKey(approvedDirectoryIdentitiesKey), kept);
    Q_EMIT approvedDirectoriesChanged();
}

bool ReadFileRequestManager::isPreApproved(const Parameters& parameters) const
{
    const QString folder = readFileParentDirectory(parameters.path);
    if (!approvedDirectories().contains(folder))
        return false;
    const std::optional<QVariant> stored = preferences_.object(approvalKey(approvedDirectoryIdentitiesKey));
    if (!stored || !stored->toMap().contains(folder))
        return true; // approved before identities were taken: by path, and read without links
    const auto approved = tools::FolderIdentity::fromString(stored->toMap().value(folder).toString());
    const auto present = parameters.folderIdentity ? parameters.folderIdentity : tools::folderIdentityWithoutLinks(folder);
    return approved && present && *approved == *present;
}

void ReadFileRequestManager::applyApprovalMode(const ApprovalMode& mode)
{
    if (mode.kind != ApprovalMode::Kind::directory || !mode.input)
        return;
    const QString folder = readFileParentDirectory(mode.input->path);
    QSet<QString> directories = approvedDirectories();
    directories.insert(folder);
    writeStringSet(preferences_, approvalKey(approvedDirectoriesKey), directories);
    const std::optional<QVariant> stored = preferences_.object(approvalKey(approvedDirectoryIdentitiesKey));
    QVariantMap identities = stored ? stored->toMap() : QVariantMap();
    // The folder the user was shown: the request's, else the one there now.
    const auto identity =
        mode.input->folderIdentity ? mode.input->folderIdentity : tools::folderIdentityWithoutLinks(folder);
    if (identity)
        identities.insert(folder, identity->toString());
    else
        identities.remove(folder);
    preferences_.set(approvalKey(approvedDirectoryIdentitiesKey), identities);
    Q_EMIT approvedDirectoriesChanged();
}

QString ReadFileRequestManager::requestDescription(const Parameters& parameters)
{
    return tr("Path: %1").arg(visibleApprovalText(homeFolder::abbreviatingTilde(tools::standardizedPath(parameters.path))));
}

QList<ApprovalChoice<ReadFileApprovalMode>> ReadFileRequestManager::choices(const Parameters& parameters)
{
    return {{tr("Allow"), ApprovalMode::once()},
            {tr("Always allow reading from '%1'")
                 .arg(visibleApprovalText(homeFolder::abbreviatingTilde(readFileParentDirectory(parameters.path)))),
             ApprovalMode::directory(parameters)},
            {tr("Deny"), std::nullopt}};
}

} // namespace vx
