#include "platform/accessibility/linux/DesktopEntries.h"

#include <algorithm>

#include "platform/accessibility/linux/ProcFs.h"
#include "platform/desktop/DesktopEntryFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace vx {
namespace {

// The words of an Exec line, unquoted.
QStringList execWords(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool escaped = false;
    for (QChar c : exec) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.push_back(word);
    return words;
}

bool isInterpreter(const QString& program)
{
    static const QRegularExpression interpreters(
        QStringLiteral("^(sh|bash|dash|zsh|ksh|python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|node|nodejs|java|mono|gjs|lua[0-9.]*|"
                       "php[0-9.]*|tclsh[0-9.]*|wish[0-9.]*|qmlscene|qml)$"));
    return interpreters.match(QFileInfo(program).fileName()).hasMatch();
}

bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers = {
        QStringLiteral("flatpak"),  QStringLiteral("snap"),        QStringLiteral("gtk-launch"),
        QStringLiteral("gio"),      QStringLiteral("xdg-open"),    QStringLiteral("kioclient5"),
        QStringLiteral("kde-open"), QStringLiteral("dbus-launch"), QStringLiteral("bwrap"),
        QStringLiteral("wine"),     QStringLiteral("steam"),       QStringLiteral("sudo"),
        QStringLiteral("pkexec"),
    };
    return launchers.contains(QFileInfo(program).fileName());
}

// Where an Exec line's command stands: its first word after any "env VAR=value" prefix.
qsizetype commandIndex(const QStringList& words)
{
    qsizetype i = 0;
    if (i < words.size() && QFileInfo(words[i]).fileName() == u"env") {
        ++i;
        while (i < words.size() && (words[i].contains(u'=') || words[i].startsWith(u'-')))
            ++i;
    }
    return i;
}

// Where the program of the command at `i` stands: for an interpreter, the script it is given
// (past the end when none is); else the command itself.
qsizetype programIndex(const QStringList& words, qsizetype i)
{
    if (i >= words.size() || !isInterpreter(words[i]))
        return i;
    for (++i; i < words.size() && (words[i].startsWith(u'-') || words[i].startsWith(u'%')); ++i) {
    }
    return i;
}

// The program an Exec line runs: its first word after any "env VAR=value" prefix, or, for an
// interpreter, the script it is given. Nothing for launchers that start other programs,
// whose processes are found by other means.
QString programOf(const QString& exec)
{
    const QStringList words = execWords(exec);
    const qsizetype command = commandIndex(words);
    if (command >= words.size() || isLauncher(words[command]))
        return {};
    return words.value(programIndex(words, command));
}

// Whether an Exec line gives its program arguments beyond field codes (%U, %f, ...).
bool hasOwnArguments(const QString& exec)
{
    const QStringList words = execWords(exec);
    for (qsizetype i = programIndex(words, commandIndex(words)) + 1; i < words.size(); ++i) {
        if (!(words[i].size() == 2 && words[i].startsWith(u'%')))
            return true;
    }
    return false;
}

// An absolute, symlink-free path for a program named by path or found on $PATH.
QString resolveProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    QString path = program;
    if (!program.contains(u'/')) {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            return {};
    }
    return QFileInfo(path).canonicalFilePath();
}

// The entry file for the rest of an id inside `folder`: the rest itself, or a sub-folder named
// by the part before one of its hyphens followed by the part after it.
std::optional<QString> entryFileIn(const QString& folder, const QString& rest)
{
    const QString file = folder + u'/' + rest + QStringLiteral(".desktop");
    if (QFileInfo(file).isFile())
        return file;
    for (qsizetype hyphen = rest.indexOf(u'-'); hyphen > 0; hyphen = rest.indexOf(u'-', hyphen + 1)) {
        const QString sub = rest.left(hyphen);
        // Hidden folders and links to folders are not scanned, and no part of an id may climb
        // out of the folder.
        const QFileInfo subFolder(folder + u'/' + sub);
        if (sub.startsWith(u'.') || !subFolder.isDir() || subFolder.isSymLink())
            continue;
        if (auto found = entryFileIn(folder + u'/' + sub, rest.mid(hyphen + 1)))
            return found;
    }
    return std::nullopt;
}

QString unescapeUnitName(QString text)
{
    static const QRegularExpression escape(QStringLiteral("\\\\x([0-9a-fA-F]{2})"));
    QRegularExpressionMatch match;
    while ((match = escape.match(text)).hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(), QChar(match.captured(1).toInt(nullptr, 16)));
    return text;
}

} // namespace

DesktopEntries::DesktopEntries(QStringList dataDirectories) : dataDirectories_(std::move(dataDirectories)) {}

QStringList DesktopEntries::standardDataDirectories()
{
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    folders.push_back(home);
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dirs.split(u':', Qt::SkipEmptyParts))
        folders.push_back(folder);
    folders.push_back(QDir::homePath() + QStringLiteral("/.local/share/flatpak/exports/share"));
    folders.push_back(QStringLiteral("/var/lib/flatpak/exports/share"));
    folders.removeDuplicates();
    return folders;
}

void DesktopEntries::refreshIfChanged()
{
    if (scanned_) {
        bool changed = false;
        for (auto it = folderTimes_.cbegin(); it != folderTimes_.cend() && !changed; ++it)
            changed = QFileInfo(it.key()).lastModified() != it.value();
        for (const QString& data : dataDirectories_) {
            const QString folder = data + QStringLiteral("/applications");
            if (!folderTimes_.contains(folder) && QFileInfo(folder).isDir())
                changed = true;
        }
        if (!changed)
            return;
    }
    scan();
}

void DesktopEntries::scan()
{
    entries_.clear();
    idsByProgram_.clear();
    folderTimes_.clear();
    for (const QString& data : dataDirectories_) {
        const QString root = data + QStringLiteral("/applications");
        if (QFileInfo(root).isDir())
            scanFolder(root);
    }
    scanned_ = true;
}

void DesktopEntries::scanFolder(const QString& root)
{
    auto onFolder = [this](const QString& folder) { folderTimes_.insert(folder, QFileInfo(folder).lastModified()); };
    auto onFile = [this, &root](const QFileInfo& info) {
        if (!info.fileName().endsWith(QStringLiteral(".desktop")))
            return;
        QString id = info.filePath().mid(root.size() + 1);
        id.chop(int(qstrlen(".desktop")));
        id.replace(u'/', u'-');
        // An id found in an earlier folder hides the later ones.
        if (entries_.contains(id))
            return;
        const std::optional<DesktopEntryFile> file = DesktopEntryFile::read(info.filePath());
        if (!file)
            return;
        if (file->isTrue(u"Hidden")) {
            // A hidden entry deletes the id for the later folders too.
            entries_.insert(id, Entry{});
            return;
        }
        if (file->value(u"Type") != u"Application")
            return;
        Entry entry;
        entry.id = id;
        entry.name = file->value(u"Name");
        entry.localizedNames = file->localizedValues(u"Name");
        entry.noDisplay = file->isTrue(u"NoDisplay");
        entry.startupWmClass = file->value(u"StartupWMClass");
        const QString exec = file->value(u"Exec");
        entry.program = resolveProgram(programOf(exec));
        entry.hasArguments = hasOwnArguments(exec);
        if (!entry.program.isEmpty())
            idsByProgram_[entry.program].push_back(id);
        entries_.insert(id, entry);
    };
    walkDesktopEntryFolder(root, onFolder, onFile);
}

std::optional<QString> DesktopEntries::entryFile(const QString& id, const QStringList& dataDirectories)
{
    if (id.isEmpty() || id.contains(u'/'))
        return std::nullopt;
    for (const QString& data : dataDirectories) {
        const QString root = data + QStringLiteral("/applications");
        if (!QFileInfo(root).isDir())
            continue;
        if (auto found = entryFileIn(root, id))
            return found;
    }
    return std::nullopt;
}

std::optional<QString> DesktopEntries::idFromUnitName(const QString& name,
                                                      const std::function<bool(const QString&)>& isKnown)
{
    QString unit = name;
    if (!unit.startsWith(QStringLiteral("app-")))
        return std::nullopt;
    if (unit.endsWith(QStringLiteral(".scope")))
        unit.chop(6);
    else if (unit.endsWith(QStringLiteral(".service")))
        unit.chop(8);
    else
        return std::nullopt;
    unit = unit.mid(4);
    if (const qsizetype at = unit.indexOf(u'@'); at >= 0)
        unit.truncate(at);
    // Try every reading of the optional launcher prefix and random suffix, longest first.
    const QStringList parts = unit.split(u'-');
    for (qsizetype first = 0; first < qMin<qsizetype>(parts.size(), 2); ++first) {
        for (qsizetype last = parts.size(); last > first; --last) {
            const QString id = unescapeUnitName(parts.mid(first, last - first).join(u'-'));
            if (isKnown(id))
                return id;
        }
    }
    return std::nullopt;
}

std::optional<QString> DesktopEntries::idForControlGroups(qint32 processIdentifier, bool sandboxesOnly) const
{
    auto isKnown = [this](const QString& id) {
        auto it = entries_.find(id);
        return it != entries_.end() && !it->id.isEmpty();
    };
    for (const QByteArray& path : ProcFs::controlGroups(processIdentifier)) {
        for (const QByteArray& component : path.split('/')) {
            if (sandboxesOnly && !component.startsWith("app-flatpak-"))
                continue;
            if (auto id = idFromUnitName(QString::fromUtf8(component), isKnown))
                return id;
        }
    }
    return std::nullopt;
}

QStringList DesktopEntries::shownInMenus(const QStringList& ids) const
{
    QStringList shown;
    for (const QString& id : ids)
        if (!entries_.value(id).noDisplay)
            shown.push_back(id);
    return shown;
}

std::optional<QString> DesktopEntries::idForProgram(const QString& program, QStringList* tied) const
{
    const QString resolved = resolveProgram(program);
    if (resolved.isEmpty())
        return std::nullopt;
    auto it = idsByProgram_.find(resolved);
    if (it == idsByProgram_.end())
        return std::nullopt;
    // Several entries may run one program (an application and its URL handler, the parts of
    // an office suite). The one that is shown in menus wins; when that does not single one
    // out, the process's application is not known rather than guessed.
    if (it->size() == 1)
        return it->first();
    const QStringList shown = shownInMenus(*it);
    if (shown.size() == 1)
        return shown.first();
    if (tied && tied->isEmpty())
        *tied = shown.isEmpty() ? *it : shown;
    return std::nullopt;
}

std::optional<QString> DesktopEntries::breakTie(const QStringList& candidates, const WindowEvidence& evidence) const
{
    // Each witness narrows the candidates it recognizes; one left is the answer.
    QStringList left = candidates;
    auto narrow = [this, &left](const std::function<bool(const Entry&)>& matches) -> std::optional<QString> {
        QStringList matched;
        for (const QString& id : std::as_const(left))
            if (matches(entries_.value(id)))
                matched.push_back(id);
        if (!matched.isEmpty())
            left = matched;
        return left.size() == 1 ? std::optional<QString>(left.first()) : std::nullopt;
    };
    if (auto id = narrow([&](const Entry& entry) { return evidence.applicationIds.contains(entry.id); }))
        return id;
    if (auto id = narrow([&](const Entry& entry) {
            return !entry.startupWmClass.isEmpty() && evidence.windowClasses.contains(entry.startupWmClass);
        }))
        return id;
    if (auto id = narrow([](const Entry& entry) { return !entry.hasArguments; }))
        return id;
    return std::nullopt;
}

std::optional<QString> DesktopEntries::idForProcess(qint32 processIdentifier, const EvidenceSource& windows)
{
    // A sandboxed application's scope names it exactly; its program lives in the sandbox.
    if (auto id = idForControlGroups(processIdentifier, true))
        return id;

    // GIO-based launchers record the entry they started, with the pid they started.
    const auto file = ProcFs::environmentVariable(processIdentifier, "GIO_LAUNCHED_DESKTOP_FILE");
    const auto launchedPid = ProcFs::environmentVariable(processIdentifier, "GIO_LAUNCHED_DESKTOP_FILE_PID");
    if (file && launchedPid && launchedPid->toInt() == processIdentifier) {
        const QString path = QFileInfo(QString::fromLocal8Bit(*file)).canonicalFilePath();
        for (const QString& data : dataDirectories_) {
            const QString root = QFileInfo(data + QStringLiteral("/applications")).canonicalFilePath();
            if (root.isEmpty() || !path.startsWith(root + u'/') || !path.endsWith(QStringLiteral(".desktop")))
                continue;
            QString id = path.mid(root.size() + 1);
            id.chop(8);
            id.replace(u'/', u'-');
            auto it = entries_.find(id);
            if (it != entries_.end() && !it->id.isEmpty())
                return id;
        }
    }

    // The program the process runs; for an interpreter, the script it was started with.
    QStringList tied;
    if (auto executable = ProcFs::executable(processIdentifier)) {
        if (auto id = idForProgram(*executable, &tied))
            return id;
    }
    const QList<QByteArray> arguments = ProcFs::arguments(processIdentifier);
    for (qsizetype i = 0; i < qMin<qsizetype>(arguments.size(), 2); ++i) {
        if (auto id = idForProgram(QString::fromLocal8Bit(arguments[i]), &tied))
            return id;
    }
    // Then the scope its launcher put it in: children of an application started from it
    // (a terminal's, say) share that scope, so the program above is the better witness.
    if (auto id = idForControlGroups(processIdentifier, false))
        return id;
    // Last, what its windows say, among the entries that run its program only.
    if (!tied.isEmpty() && windows)
        return breakTie(tied, windows());
    // No entry runs its program: a launcher script started it (Chromium's), or it is the
    // binary behind one (LibreOffice's soffice.bin). The entry that names its windows' class.
    if (tied.isEmpty() && windows) {
        const WindowEvidence evidence = windows();
        if (auto id = idForWindowClass(evidence))
            return id;
        // No entry claims it at all (a program installed without one, like Debian's Qt
        // Designer): its windows' class is what the desktop knows it by, the same at every start.
        const bool claimed = std::any_of(entries_.cbegin(), entries_.cend(), [&](const Entry& entry) {
            return !entry.startupWmClass.isEmpty() && evidence.windowClasses.contains(entry.startupWmClass);
        });
        if (const QString own = evidence.windowClasses.value(1, evidence.windowClasses.value(0)); !claimed && !own.isEmpty())
            return own;
    }
    return std::nullopt;
}

std::optional<QString> DesktopEntries::idForWindowClass(const WindowEvidence& evidence) const
{
    if (evidence.windowClasses.isEmpty())
        return std::nullopt;
    // Chromium started with a profile folder of its own names its windows "chromium (FOLDER)".
    QStringList classes = evidence.windowClasses;
    for (const QString& windowClass : evidence.windowClasses) {
        static const QRegularExpression profile(QStringLiteral("^(.+) \\(/.*\\)$"));
        if (const auto match = profile.match(windowClass); match.hasMatch())
            classes.push_back(match.captured(1));
    }
    QStringList claimed;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const Entry& entry = *it;
        if (!entry.id.isEmpty() && !entry.startupWmClass.isEmpty() && classes.contains(entry.startupWmClass))
            claimed.push_back(entry.id);
    }
    if (claimed.size() == 1)
        return claimed.first();
    // As for a shared program: the one shown in menus wins, else no guess.
    const QStringList shown = shownInMenus(claimed);
    if (shown.size() == 1)
        return shown.first();
    return std::nullopt;
}

QString DesktopEntries::localizedName(const Entry& entry) const
{
    const QString locale = QLocale::system().name(); // "de_DE"
    for (const QString& key : {locale, locale.section(u'_', 0, 0)}) {
        if (auto it = entry.localizedNames.find(key); it != entry.localizedNames.end() && !it->isEmpty())
            return *it;
    }
    return entry.name;
}

std::optional<RunningApplication> DesktopEntries::application(qint32 processIdentifier, const EvidenceSource& windows)
{
    if (!ProcFs::exists(processIdentifier))
        return std::nullopt;
    RunningApplication application;
    application.processIdentifier = processIdentifier;
    {
        std::lock_guard lock(mutex_);
        refreshIfChanged();
        if (auto id = idForProcess(processIdentifier, windows)) {
            application.bundleIdentifier = *id;
            if (auto entry = entries_.constFind(*id); entry != entries_.cend()) {
                if (const QString name = localizedName(*entry); !name.isEmpty())
                    application.localizedName = name;
            }
        }
    }
    if (!application.localizedName)
        application.localizedName = ProcFs::commandName(processIdentifier);
    // The process may have ended while it was examined.
    if (!ProcFs::exists(processIdentifier))
        return std::nullopt;
    return application;
}

} // namespace vx
