#include "platform/filesystem/linux/InotifyFileSystemWatcher.h"

#include "core/config/BundleIdentifier.h"
#include "core/files/LocalPaths.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "platform/filesystem/linux/InotifyEvents.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

constexpr quint32 kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

// What the actor and the GUI thread share. The pending set and the generation are guarded by
// the mutex; the timer and the callback belong to the GUI thread.
struct InotifyFileSystemWatcher::Shared {
    Shared(Callback callback, Scheduler& scheduler) : callback(std::move(callback)), scheduler(scheduler) {}

    mutable std::mutex mutex;
    // Moves on at every start and stop: work of an earlier run adds nothing.
    quint64 generation = 0;
    // Standardized as they come, on the actor: the delivery only hands the set over.
    QSet<QUrl> pending;

    const Callback callback;
    Scheduler& scheduler;
    TimerHandle debounce;

    // On the GUI thread.
    void scheduleDebounce(quint64 run, const std::shared_ptr<Shared>& self)
    {
        {
            std::lock_guard lock(mutex);
            if (run != generation)
                return;
        }
        debounce.cancel();
        std::weak_ptr<Shared> weak = self;
        debounce = scheduler.schedule(debounceInterval, [weak, run] {
            if (auto shared = weak.lock())
                shared->deliverPendingChanges(run);
        });
    }

    // On the GUI thread, when the quiet period is over.
    void deliverPendingChanges(quint64 run)
    {
        QSet<QUrl> urls;
        {
            std::lock_guard lock(mutex);
            if (run != generation)
                return;
            urls.swap(pending);
        }
        if (!urls.isEmpty())
            callback(urls);
    }
};

// The watches, touched only on the actor.
struct InotifyFileSystemWatcher::Tree {
    Tree(std::shared_ptr<Shared> shared, RescanHint rescanHint, Options options)
        : shared(std::move(shared))
        , rescanHint(std::move(rescanHint))
        , options(options)
    {
    }

    // A folder moved away from its place in a tree, with the watches of its subtree, until
    // the move's other half shows where it went.
    struct Detached {
        QString path;
        QHash<int, QString> paths; // watch -> path before the move
    };

    const std::shared_ptr<Shared> shared;
    const RescanHint rescanHint;
    const Options options;

    int descriptor = -1;
    QSocketNotifier* notifier = nullptr;
    quint64 generation = 0;
    QStringList roots;
    QHash<int, QString> paths;     // watch -> folder
    QHash<int, Detached> detached; // by the moved folder's watch
    qsizetype added = 0;
    bool changed = false;
    bool limitReported = false;

    bool isCurrent() const
    {
        std::lock_guard lock(shared->mutex);
        return shared->generation == generation;
    }

    void open(const QStringList& folders, quint64 run)
    {
        close();
        generation = run;
        descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor < 0) {
            log::warning("FileSystemWatcher",
                         QStringLiteral("Cannot watch folders: %1").arg(QString::fromLocal8Bit(strerror(errno))));
            return;
        }
        roots = folders;
        for (const QString& root : folders)
            watchTree(root, true, false);
        notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { readEvents(); });
    }

    void close()
    {
        delete notifier;
        notifier = nullptr;
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
        roots.clear();
        paths.clear();
        detached.clear();
        added = 0;
        changed = false;
        limitReported = false;
    }

    // A watch on one folder: its number, or -1 with errno set.
    int addWatch(const QString& folder, bool isRoot)
    {
        if (options.watchBudget && added >= *options.watchBudget) {
            errno = ENOSPC;
            return -1;
        }
        // Roots may be links to their folders; nothing below them is followed.
        const int watch = inotify_add_watch(descriptor, localPaths::toBytes(folder).constData(),
                                            kWatchMask | (isRoot ? 0 : IN_DONT_FOLLOW));
        if (watch >= 0 && !paths.contains(watch) && !isDetached(watch))
            ++added;
        return watch;
    }

    bool isDetached(int watch) const
    {
        for (const Detached& folder : detached)
            if (folder.paths.contains(watch))
                return true;
        return false;
    }

    // Watches a folder and every folder below it. With `recordContents`, what the folders
    // already hold counts as changed: it appeared before its folder was watched.
    void watchTree(const QString& top, bool isRoot, bool recordContents)
    {
        QStringList stack{top};
        bool first = true;
        while (!stack.isEmpty()) {
            const QString folder = stack.takeLast();
            const int watch = addWatch(folder, isRoot && first);
            first = false;
            if (watch < 0) {
                if (errno == ENOSPC)
                    reportLimit(folder);
                continue;
            }
            paths.insert(watch, folder);
            DIR* dir = ::opendir(localPaths::toBytes(folder).constData());
            if (!dir)
                continue;
            const QByteArray prefix = localPaths::toBytes(folder) + '/';
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                const QByteArray native = prefix + entry->d_name;
                bool isFolder = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    isFolder = ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
                }
                const QString path = localPaths::fromBytes(native);
                if (isFolder)
                    stack.push_back(path);
                if (recordContents)
                    addPending(path);
            }
            ::closedir(dir);
        }
    }

    // The system's limit of watches is reached: the owner has to look at this folder itself.
    void reportLimit(const QString& folder)
    {
        if (!limitReported) {
            limitReported = true;
            log::warning(
                "FileSystemWatcher",
                QStringLiteral("The system's limit of folder watches is reached; folders beyond it are not watched"));
        }
        hint(folder);
    }

    void hint(const QString& folder)
    {
        if (rescanHint && isCurrent())
            rescanHint(standardizedFileUrl(folder));
    }

    void addPending(const QString& path)
    {
        const QUrl url = standardizedFileUrl(path);
        std::lock_guard lock(shared->mutex);
        if (shared->generation != generation)
            return;
        shared->pending.insert(url);
        changed = true;
    }

    // The change or rescan an event stands for, once its watches are in order.
    void classify(const QString& path, quint32 mask)
    {
        switch (classifyInotifyEvent(mask)) {
        case InotifyEventKind::rescan:
            hint(path);
            break;
        case InotifyEventKind::change:
            addPending(path);
            break;
        case InotifyEventKind::ignored:
            break;
        }
    }

    // Pushes the delivery back when this round added changes.
    void announce()
    {
        if (!changed)
            return;
        changed = false;
        const quint64 run = generation;
        std::weak_ptr<Shared> weak = shared;
        Executor::main().post([weak, run] {
            if (auto alive = weak.lock())
                alive->scheduleDebounce(run, alive);
        });
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(descriptor, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event)) + event->len;
                handle(event->wd, event->mask,
                       event->len ? localPaths::fromBytes(static_cast<const char*>(event->name)) : QString());
            }
        }
        // A folder moved away whose other half did not follow went out of the trees.
        for (auto it = detached.cbegin(); it != detached.cend(); ++it) {
            for (auto watch = it->paths.cbegin(); watch != it->paths.cend(); ++watch)
                inotify_rm_watch(descriptor, watch.key());
        }
        detached.clear();
        announce();
    }

    void handle(int watch, quint32 mask, const QString& name)
    {
        if (mask & IN_Q_OVERFLOW) {
            // Events were lost, nobody knows where.
            for (const QString& root : std::as_const(roots))
                classify(root, mask);
            return;
        }
        if (mask & IN_IGNORED) {
            paths.remove(watch);
            return;
        }
        const auto folder = paths.constFind(watch);
        if (folder == paths.cend())
            return; // a folder moved away, or a watch already dropped
        const QString path = name.isEmpty() ? *folder : *folder + u'/' + name;

        if ((mask & IN_ISDIR) && !name.isEmpty()) {
            if (mask & IN_CREATE) {
                watchTree(path, false, true);
            } else if (mask & IN_MOVED_FROM) {
                detach(path);
            } else if (mask & IN_MOVED_TO) {
                switch (attachMovedFolder(path)) {
                case Arrival::moved:
                    break;
                case Arrival::fromOutside:
                    // Its contents were never watched.
                    watchTree(path, false, false);
                    hint(path);
                    return;
                case Arrival::unwatchable:
                    return;
                }
            }
        }
        classify(path, mask);
    }

    // Takes the watches of a subtree out of the tree until the move's other half comes.
    void detach(const QString& path)
    {
        Detached moved;
        moved.path = path;
        const QString below = path + u'/';
        int top = -1;
        for (auto it = paths.begin(); it != paths.end();) {
            if (it.value() == path || it.value().startsWith(below)) {
                if (it.value() == path)
                    top = it.key();
                moved.paths.insert(it.key(), it.value());
                it = paths.erase(it);
            } else {
                ++it;
            }
        }
        if (top >= 0)
            detached.insert(top, moved);
    }

    enum class Arrival { moved, fromOutside, unwatchable };

    // A folder moved within the trees keeps its watches under its new path: the kernel gives
    // the watch it already has on the folder.
    Arrival attachMovedFolder(const QString& path)
    {
        const int watch = addWatch(path, false);
        if (watch < 0) {
            if (errno == ENOSPC)
                reportLimit(path);
            return Arrival::unwatchable;
        }
        if (auto it = detached.find(watch); it != detached.end()) {
            for (auto moved = it->paths.cbegin(); moved != it->paths.cend(); ++moved)
                paths.insert(moved.key(), path + moved.value().mid(it->path.size()));
            detached.erase(it);
            return Arrival::moved;
        }
        const bool known = paths.contains(watch);
        paths.insert(watch, path);
        return known ? Arrival::moved : Arrival::fromOutside;
    }
};

InotifyFileSystemWatcher::InotifyFileSystemWatcher(Callback callback, RescanHint rescanHint, Scheduler& scheduler,
                                                   Options options)
    : shared_(std::make_shared<Shared>(std::move(callback), scheduler))
    , tree_(std::make_unique<Tree>(shared_, std::move(rescanHint), options))
    , actor_(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".filesystemwatcher"))
{
}

InotifyFileSystemWatcher::~InotifyFileSystemWatcher()
{
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->pending.clear();
    }
    if (Executor::main().isCurrent())
        shared_->debounce.cancel();
    Tree* tree = tree_.get();
    actor_.runBlocking([tree] { tree->close(); });
}

QCoro::Task<void> InotifyFileSystemWatcher::start(QStringList paths)
{
    co_await stop();
    if (paths.isEmpty())
        co_return;
    quint64 run = 0;
    {
        std::lock_guard lock(shared_->mutex);
        run = shared_->generation;
    }
    Tree* tree = tree_.get();
    auto open = [tree, paths, run] { tree->open(paths, run); };
    co_await actor_.run(std::move(open));
}

QCoro::Task<void> InotifyFileSystemWatcher::stop()
{
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->pending.clear();
    }
    // A timer of an earlier run that still fires finds its run over and delivers nothing.
    if (Executor::main().isCurrent())
        shared_->debounce.cancel();
    Tree* tree = tree_.get();
    auto close = [tree] { tree->close(); };
    co_await actor_.run(std::move(close));
}

QCoro::Task<void> InotifyFileSystemWatcher::handleEvent(QString path, quint32 mask)
{
    Tree* tree = tree_.get();
    auto handle = [tree, path, mask] {
        tree->classify(path, mask);
        tree->announce();
    };
    co_await actor_.run(std::move(handle));
}

QCoro::Task<qsizetype> InotifyFileSystemWatcher::watchedFolderCount()
{
    Tree* tree = tree_.get();
    auto count = [tree] { return tree->paths.size(); };
    co_return co_await actor_.run(std::move(count));
}

qsizetype InotifyFileSystemWatcher::pendingChangeCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->pending.size();
}

} // namespace vx
