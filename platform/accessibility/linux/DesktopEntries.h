#pragma once

#include "platform/accessibility/RunningApplication.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace vx {

// The installed applications' desktop entries, and which of them a process runs. A process
// is matched, in this order, by its flatpak sandbox, by the desktop entry its launcher
// recorded in its environment for it, by the program it executes (for an interpreter, its
// script), and by the application scope its launcher put it in. Where several entries run
// the program, the process's windows settle it: GTK's application id, then the window class
// against the entries' StartupWMClass, then the one entry that runs the program without
// arguments of its own. Where no entry runs the program (a launcher script started it), the
// one entry whose StartupWMClass its windows' class is. A process that matches no entry, or several equally, has no bundle
// identifier. Safe to use from any thread.
class DesktopEntries {
public:
    // What a process's windows say about their application.
    struct WindowEvidence {
        QStringList applicationIds;
        QStringList windowClasses; // WM_CLASS instances and classes
    };
    using EvidenceSource = std::function<WindowEvidence()>;

    // Searches the "applications" folders of these data folders, earlier ones first.
    explicit DesktopEntries(QStringList dataDirectories = standardDataDirectories());

    // $XDG_DATA_HOME, $XDG_DATA_DIRS and the flatpak export folders.
    static QStringList standardDataDirectories();

    // Nothing when no such process exists.
    // `windows` is asked only when several entries, or none, run the process's program.
    std::optional<RunningApplication> application(qint32 processIdentifier, const EvidenceSource& windows = {});

    // The file of the desktop entry with this id, looked up as application() finds ids: the
    // first data folder that has one wins, and sub-folders of "applications" join the id
    // with hyphens. Nothing when no folder has one.
    static std::optional<QString> entryFile(const QString& id,
                                            const QStringList& dataDirectories = standardDataDirectories());

    // The application id in the name of a launcher's unit ("app-[<launcher>-]<id>[-<random>]
    // .scope", "app-[<launcher>-]<id>[@<random>].service", "app-flatpak-<id>-<n>.scope"),
    // the first reading of it that `isKnown` accepts.
    static std::optional<QString> idFromUnitName(const QString& unit, const std::function<bool(const QString&)>& isKnown);

private:
    struct Entry {
        QString id;
        QString name;
        QHash<QString, QString> localizedNames;
        QString program;
        QString startupWmClass;
        // The Exec line passes arguments of its own beyond field codes ("--preferences").
        bool hasArguments = false;
        bool noDisplay = false;
    };

    void refreshIfChanged();
    void scan();
    // Walks one "applications" folder: its desktop entries, sub-folders joining ids with "-".
    void scanFolder(const QString& root);
    std::optional<QString> idForProcess(qint32 processIdentifier, const EvidenceSource& windows);
    std::optional<QString> idForControlGroups(qint32 processIdentifier, bool sandboxesOnly) const;
    // The one entry for a program; `tied` receives the candidates when several are.
    std::optional<QString> idForProgram(const QString& program, QStringList* tied = nullptr) const;
    std::optional<QString> breakTie(const QStringList& candidates, const WindowEvidence& evidence) const;
    // The one entry whose StartupWMClass one of the windows has; nothing when none or several.
    std::optional<QString> idForWindowClass(const WindowEvidence& evidence) const;
    // Those of `ids` whose entries are shown in menus.
    QStringList shownInMenus(const QStringList& ids) const;
    QString localizedName(const Entry& entry) const;

    const QStringList dataDirectories_;
    std::mutex mutex_;
    bool scanned_ = false;
    QHash<QString, QDateTime> folderTimes_;
    QHash<QString, Entry> entries_;            // by id
    QHash<QString, QStringList> idsByProgram_; // canonical program path -> ids, earlier folders first
};

} // namespace vx
