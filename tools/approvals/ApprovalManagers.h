#pragma once

// The four approval managers: which tool requests need the user's answer, the requests that
// wait for it, and the standing approvals the user grants (a five-minute window, "always"
// flags, approved applications and folders). GUI thread only; one shared instance each.
// Standing approvals in the preferences are read afresh on every access; a value of another
// type reads as false or as the empty set.

#include "api/schemas/ToolInputs.h"
#include "core/runtime/Clock.h"
#include "tools/approvals/ApplicationNames.h"
#include "tools/approvals/ToolApprovalRequest.h"
#include "tools/files/NoLinkPaths.h"
#include "tools/patch/ParsedPatch.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace vx {

class Preferences;
class Scheduler;

// Text from the model or the disk as an approval shows it: control characters (line breaks,
// tabs, escapes, direction overrides) written visibly ("\\n", "\\u{202E}"), so that no part of
// the text can pass for another line or hide what follows.
QString visibleApprovalText(const QString& text);

// One choice a tool view offers for a pending request: its label and the mode it approves
// with, or no mode for the refusal.
template <typename Mode>
struct ApprovalChoice {
    QString label;
    std::optional<Mode> mode;
};

// Shared by the managers with a five-minute window.
class TemporaryApprovalWindow {
public:
    explicit TemporaryApprovalWindow(Scheduler& scheduler) : scheduler_(scheduler) {}
    const std::optional<TimePoint>& until() const { return until_; }
    QDateTime untilDate() const;
    // Whether the window is open now; a window that has passed is closed (returns true when
    // `changed` must be announced).
    bool isOpen(bool& changed);
    // Opens it for 300 s from now, replacing any earlier end.
    bool openForFiveMinutes();
    bool set(std::optional<TimePoint> until);

private:
    Scheduler& scheduler_;
    std::optional<TimePoint> until_;
};

class ApplyElementPatchRequestManager;
class CaptureScreenRequestManager;
class FileDiscoveryRequestManager;
class ReadFileRequestManager;

enum class ApplyElementPatchApprovalMode { once };

class ApplyElementPatchRequestManager final
    : public QObject,
      public ToolApprovalRequestManaging<ApplyElementPatchRequestManager, patch::ParsedPatch,
                                         ApplyElementPatchApprovalMode> {
    Q_OBJECT
    Q_PROPERTY(QStringList pendingToolCallIds READ pendingToolCallIds NOTIFY pendingRequestsChanged)
public:
    using Parameters = patch::ParsedPatch;
    using ApprovalMode = ApplyElementPatchApprovalMode;

    explicit ApplyElementPatchRequestManager(QObject* parent = nullptr);
    static ApplyElementPatchRequestManager& shared();

    // Every edit is asked for.
    bool isPreApproved(const Parameters&) const { return false; }
    void applyApprovalMode(const ApprovalMode&) {}
    void pendingRequestsDidChange() { Q_EMIT pendingRequestsChanged(); }

    // "Apply Edit", "Deny".
    static QList<ApprovalChoice<ApprovalMode>> choices();

Q_SIGNALS:
    void pendingRequestsChanged();
};

struct CaptureScreenApprovalMode {
    enum class Kind { bundleId, once, fiveMinutes, all };
    Kind kind = Kind::once;
    // The request's input (bundleId only).
    std::optional<Components::Schemas::ToolCaptureScreenInput::InputPayload> input;

    static CaptureScreenApprovalMode bundleId(Components::Schemas::ToolCaptureScreenInput::InputPayload input)
    {
        return {Kind::bundleId, std::move(input)};
    }
    static CaptureScreenApprovalMode once() { return {Kind::once, std::nullopt}; }
    static CaptureScreenApprovalMode fiveMinutes() { return {Kind::fiveMinutes, std::nullopt}; }
    static CaptureScreenApprovalMode all() { return {Kind::all, std::nullopt}; }
};

class CaptureScreenRequestManager final
    : public QObject,
      public ToolApprovalRequestManaging<CaptureScreenRequestManager,
                                         Components::Schemas::ToolCaptureScreenInput::InputPayload,
                                         CaptureScreenApprovalMode> {
    Q_OBJECT
    Q_PROPERTY(QStringList pendingToolCallIds READ pendingToolCallIds NOTIFY pendingRequestsChanged)
    Q_PROPERTY(bool alwaysApproved READ alwaysApproved WRITE setAlwaysApproved NOTIFY alwaysApprovedChanged)
    Q_PROPERTY(QDateTime temporarilyApprovedUntil READ temporarilyApprovedUntilDate NOTIFY temporarilyApprovedUntilChanged)
    Q_PROPERTY(
        QSet<QString> approvedBundleIds READ approvedBundleIds WRITE setApprovedBundleIds NOTIFY approvedBundleIdsChanged)
public:
    using Parameters = Components::Schemas::ToolCaptureScreenInput::InputPayload;
    using ApprovalMode = CaptureScreenApprovalMode;

    static constexpr const char* alwaysApprovedKey = "CaptureScreenRequestManager.AlwaysApproved";
    static constexpr const char* approvedBundleIdsKey = "CaptureScreenRequestManager.ApprovedBundleIds";

    CaptureScreenRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent = nullptr);
    static CaptureScreenRequestManager& shared();

    bool alwaysApproved() const;
    void setAlwaysApproved(bool approved);
    QSet<QString> approvedBundleIds() const;
    void setApprovedBundleIds(const QSet<QString>& bundleIds);
    const std::optional<TimePoint>& temporarilyApprovedUntil() const { return window_.until(); }
    // The same as a date; invalid when there is no window.
    QDateTime temporarilyApprovedUntilDate() const { return window_.untilDate(); }
    void setTemporarilyApprovedUntil(std::optional<TimePoint> until);

    bool isPreApproved(const Parameters& parameters);
    void applyApprovalMode(const ApprovalMode& mode);
    void pendingRequestsDidChange() { Q_EMIT pendingRequestsChanged(); }

    // A request with a bundle id and no window ids.
    static bool isBundleRequest(const Parameters& parameters);
    // The line a tool view shows under its title; nothing when none applies. Application
    // names come from `names`, else from the installed lookup.
    static std::optional<QString> requestDescription(const Parameters& parameters, const ApplicationNameLookup& names = {});
    // "Allow", "Allow for 5 minutes", "Allow indefinitely", the application's own choice for
    // a bundle request, "Deny".
    static QList<ApprovalChoice<ApprovalMode>> choices(const Parameters& parameters,
                                                       const ApplicationNameLookup& names = {});

Q_SIGNALS:
    void pendingRequestsChanged();
    void alwaysApprovedChanged();
    void approvedBundleIdsChanged();
    void temporarilyApprovedUntilChanged();

private:
    Preferences& preferences_;
    TemporaryApprovalWindow window_;
};

class FileDiscoveryRequestParameters {
public:
    using ListDirectory = Components::Schemas::ToolListDirectoryInput::InputPayload;
    using FindFiles = Components::Schemas::ToolFindFilesInput::InputPayload;

    FileDiscoveryRequestParameters(ListDirectory input) : value_(std::move(input)) {}
    FileDiscoveryRequestParameters(FindFiles input) : value_(std::move(input)) {}

    const ListDirectory* listDirectory() const { return std::get_if<ListDirectory>(&value_); }
    const FindFiles* findFiles() const { return std::get_if<FindFiles>(&value_); }

private:
    std::variant<ListDirectory, FindFiles> value_;
};

enum class FileDiscoveryApprovalMode { once, fiveMinutes, all };

class FileDiscoveryRequestManager final
    : public QObject,
      public ToolApprovalRequestManaging<FileDiscoveryRequestManager, FileDiscoveryRequestParameters,
                                         FileDiscoveryApprovalMode> {
    Q_OBJECT
    Q_PROPERTY(QStringList pendingToolCallIds READ pendingToolCallIds NOTIFY pendingRequestsChanged)
    Q_PROPERTY(bool alwaysApproved READ alwaysApproved WRITE setAlwaysApproved NOTIFY alwaysApprovedChanged)
    Q_PROPERTY(QDateTime temporarilyApprovedUntil READ temporarilyApprovedUntilDate NOTIFY temporarilyApprovedUntilChanged)
public:
    using Parameters = FileDiscoveryRequestParameters;
    using ApprovalMode = FileDiscoveryApprovalMode;

    static constexpr const char* alwaysApprovedKey = "FileDiscoveryRequestManager.AlwaysApproved";

    FileDiscoveryRequestManager(Preferences& preferences, Scheduler& scheduler, QObject* parent = nullptr);
    static FileDiscoveryRequestManager& shared();

    bool alwaysApproved() const;
    void setAlwaysApproved(bool approved);
    const std::optional<TimePoint>& temporarilyApprovedUntil() const { return window_.until(); }
    // The same as a date; invalid when there is no window.
    QDateTime temporarilyApprovedUntilDate() const { return window_.untilDate(); }
    void setTemporarilyApprovedUntil(std::optional<TimePoint> until);

    bool isPreApproved(const Parameters& parameters);
    void applyApprovalMode(const ApprovalMode& mode);
    void pendingRequestsDidChange() { Q_EMIT pendingRequestsChanged(); }

    // The findFiles view's line ("Search '" + pattern + "' in: " + directory) and the
    // listDirectory view's ("In: " + path); each nothing for the other kind of request.
    static std::optional<QString> findFilesRequestDescription(const Parameters& parameters);
    static std::optional<QString> listDirectoryRequestDescription(const Parameters& parameters);
    // "Allow", "Allow search & list for 5 minutes", "Allow search & list indefinitely", "Deny".
    static QList<ApprovalChoice<ApprovalMode>> choices();

Q_SIGNALS:
    void pendingRequestsChanged();
    void alwaysApprovedChanged();
    void temporarilyApprovedUntilChanged();

private:
    Preferences& preferences_;
    TemporaryApprovalWindow window_;
};

// A read request: the input as the user is shown it (the file's real location when a link
// leads there), and the identity of the file's folder when the tool looked it up before asking.
struct ReadFileRequestParameters : Components::Schemas::ToolReadFileInput::InputPayload {
    ReadFileRequestParameters(Components::Schemas::ToolReadFileInput::InputPayload input,
                              std::optional<tools::FolderIdentity> folder = std::nullopt)
        : InputPayload(std::move(input))
        , folderIdentity(folder)
    {
    }
    std::optional<tools::FolderIdentity> folderIdentity;
};

struct ReadFileApprovalMode {
    enum class Kind { directory, once };
    Kind kind = Kind::once;
    // The request (directory only).
    std::optional<ReadFileRequestParameters> input;

    static ReadFileApprovalMode directory(ReadFileRequestParameters input) { return {Kind::directory, std::move(input)}; }
    static ReadFileApprovalMode once() { return {Kind::once, std::nullopt}; }
};

// The folder whose approval admits a file: the path in standard form without its last
// component ("~/notes/./a.txt" -> "/home/u/notes").
QString readFileParentDirectory(const QString& path);

class ReadFileRequestManager final
    : public QObject,
      public ToolApprovalRequestManaging<ReadFileRequestManager, ReadFileRequestParameters, ReadFileApprovalMode> {
    Q_OBJECT
    Q_PROPERTY(QStringList pendingToolCallIds READ pendingToolCallIds NOTIFY pendingRequestsChanged)
    Q_PROPERTY(QSet<QString> approvedDirectories READ approvedDirectories WRITE setApprovedDirectories NOTIFY
                   approvedDirectoriesChanged)
public:
    using Parameters = ReadFileRequestParameters;
    using ApprovalMode = ReadFileApprovalMode;

    static constexpr const char* approvedDirectoriesKey = "ReadFileRequestManager.ApprovedDirectories";
    // Folder path -> FolderIdentity::toString() of the folder when it was approved.
    static constexpr const char* approvedDirectoryIdentitiesKey = "ReadFileRequestManager.ApprovedDirectoryIdentities";

    explicit ReadFileRequestManager(Preferences& preferences, QObject* parent = nullptr);
    static ReadFileRequestManager& shared();

    QSet<QString> approvedDirectories() const;
    // Folders added here are bound to the folder now at their path (reached without links).
    void setApprovedDirectories(const QSet<QString>& directories);

    // Only the file's own folder counts, by exact comparison, and, when the approval took the
    // folder's identity, only while the same folder is there (the request's identity, else
    // the folder's now).
    bool isPreApproved(const Parameters& parameters) const;
    void applyApprovalMode(const ApprovalMode& mode);
    void pendingRequestsDidChange() { Q_EMIT pendingRequestsChanged(); }

    // "Path: " + the path in standard form, the home folder written "~".
    static QString requestDescription(const Parameters& parameters);
    // "Allow", "Always allow reading from '" + folder + "'", "Deny".
    static QList<ApprovalChoice<ApprovalMode>> choices(const Parameters& parameters);

Q_SIGNALS:
    void pendingRequestsChanged();
    void approvedDirectoriesChanged();

private:
    Preferences& preferences_;
};

} // namespace vx
