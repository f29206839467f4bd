#pragma once

#include "context/monitor/MonitorState.h"
#include "context/monitor/ElementReader.h"
#include "context/monitor/ThermalState.h"
#include "core/features/AmbientFeature.h"
#include "platform/accessibility/Observer.h"
#include "core/runtime/Timer.h"

#include <QObject>
#include <QSet>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vx::monitor_detail {
struct TraversalWalk;
struct TraversalRead;
struct TraversalReadAhead;
struct TraversalReadSlot;
} // namespace vx::monitor_detail

namespace vx {

class Accessibility;
class Actor;
class PrivacyModeStore;
class Executor;
class SerialQueue;
class Workspace;

// Keeps a model of the windows and elements of the applications the user works in, read
// through the accessibility interface: it follows the application in front, traverses its
// focused window, refreshes the changed part of it a moment after its notifications, and
// once, at the first start, queues the focused windows of a few other applications for a
// budgeted background traversal.
//
// Work happens on two serial queues: full traversals, one at a time, on the executor named
// after the bundle identifier with ".traversal"; notifications, window changes, the
// debounce and the refreshes on the one with ".synchronization". The application in front
// is examined on the GUI thread, one examination at a time. All reads of other
// applications are asynchronous; nothing here blocks a thread. One lock guards the model
// and the flags; it is never held across a request to another application.
//
// Applications in Privacy Mode (the blocked-applications store), applications without a
// bundle identifier and this application itself are never read.
class UIMonitor final : public QObject, public AmbientFeature {
    Q_OBJECT
public:
    struct Options {
        // Where traversals run and where notifications are handled; actors of their own
        // unless given (tests give the GUI thread).
        Executor* traversal = nullptr;
        Executor* synchronization = nullptr;
        // Where the initial scan and the background steps run; the GUI thread unless given.
        Executor* utility = nullptr;
        // Nominal when not given.
        std::function<ThermalState()> thermalState;
        // Milliseconds on a monotonic clock, for the elapsed time of traversals.
        std::function<double()> monotonicMilliseconds;
    };

    struct CurrentKeys {
        QString applicationKey;
        QString windowKey;
        bool operator==(const CurrentKeys&) const = default;
    };

    // Limits of one background step.
    struct StepLimits {
        double budget = 0; // b, in milliseconds
        qint64 characterBudget = 0;
        Milliseconds pause{0};
    };

    UIMonitor(Accessibility& accessibility, Workspace& workspace, Scheduler& scheduler, PrivacyModeStore& blacklist,
              Options options);
    UIMonitor(Accessibility& accessibility, Workspace& workspace, Scheduler& scheduler, PrivacyModeStore& blacklist);
    ~UIMonitor() override;

    // The one monitor, made on first use; making it registers it as an ambient feature.
    static UIMonitor& shared();

    // --- Ambient feature (GUI thread).
    // Starts monitoring in the background unless it runs already.
    void start() override;
    // Stops following the application in front, drops the observer, the pending refresh and
    // the whole model. Does nothing when not running.
    void stop() override;
    bool isRunning() const override;

    // --- The model, from any thread; copies, never references into the store.
    GlobalState globalState() const;
    // The first window with that key, with its application.
    std::optional<std::pair<WindowState, ApplicationState>> findWindow(const QString& windowKey) const;
    // The live element behind an element key.
    std::optional<a11y::Element> elementReference(const QString& elementKey) const;
    // The window whose changes are followed.
    std::optional<CurrentKeys> currentKeys() const;

    // --- The steps of the monitor, public for tests and benchmarks.
    // Inserts the application's state unless it has one.
    void ensureApplicationState(const QString& applicationKey, const RunningApplication& application);
    // A state for the window, with its number and record and nothing traversed.
    QCoro::Task<std::optional<WindowState>> makeWindowState(a11y::Element window);
    // Starts the one full traversal of a window unless one exists; the completion gets the
    // job's elapsed milliseconds.
    bool startTraversalJob(const QString& applicationKey, const QString& windowKey, const a11y::Element& window,
                           int depthLimit, qint64 characterBudget, std::function<void(double elapsedMs)> completion = {});
    // Re-reads one element's subtree of a window in place.
    QCoro::Task<void> refreshPendingSubtree(QString applicationKey, QString windowKey, a11y::Element target);
    // Measures the model and prunes it when it is above 10 MiB.
    void checkStateSize();
    // Drops the least recently read windows until the model holds at most 10 MiB.
    void pruneGlobalState();
    bool isTraversing() const;
    // No traversal, notification or examination is in progress or waiting (tests).
    bool isIdle() const;
    // Examines the application in front (queued behind any examination in progress).
    void monitorFrontmostApplication();

    // Background traversal.
    void scheduleInitialScan();
    QCoro::Task<void> initialScan();
    void startBackgroundTraversal();
    void traverseNextQueuedWindow();
    void adaptTraversalRate(Milliseconds pause, double elapsedMs, double budget);
    double stepBudget() const;
    void setStepBudget(double budget);
    qsizetype backgroundQueueSize() const;
    bool isBackgroundTraversalRunning() const;

    // The debounce of notifications: the thermal factor times the smaller of 150 + 10 per
    // pending entry and 800 milliseconds.
    static Milliseconds traversalDelay(qsizetype pendingEntries, ThermalState thermalState);
    static StepLimits stepLimits(double stepBudget, ThermalState thermalState);
    // The step budget after a step that took `elapsedMs` with budget b.
    static double adaptedStepBudget(double stepBudget, double elapsedMs, double budget);

private:
    using Walk = monitor_detail::TraversalWalk;
    using WalkedRead = monitor_detail::TraversalRead;
    using ReadAhead = monitor_detail::TraversalReadAhead;
    // A changed subtree waiting for the refresh: its root, and the root's ancestors.
    struct PendingChange {
        a11y::Element element;
        QList<a11y::Element> ancestors;
    };
    struct QueuedWindow {
        QString applicationKey;
        QString windowKey;
        a11y::Element window;
    };

    void startMonitoring();
    void observeWorkspace();
    QCoro::Task<void> examineFrontmostApplication();
    QCoro::Task<void> observeApplication(qint32 processIdentifier, a11y::Element application, QString applicationKey,
                                         QString windowKey, quint64 epoch);
    QCoro::Task<void> registerNotifications(a11y::Element element, std::shared_ptr<a11y::Observer> observer, int depth);
    void onNotification(const QString& notification, const a11y::Element& element);
    QCoro::Task<void> handleNotification(QString notification, a11y::Element element);
    QCoro::Task<void> handleWindowChange(a11y::Element element);
    QCoro::Task<void> flushPendingChanges();
    // The parent, its parent and so on, as far as they can be read.
    QCoro::Task<QList<a11y::Element>> ancestorsOf(a11y::Element element);
    // The focused window of an application element, else its main window, else its first.
    QCoro::Task<std::optional<a11y::Element>> windowOfApplication(a11y::Element application);
    QCoro::Task<std::optional<a11y::Element>> parentOf(a11y::Element element);
    QCoro::Task<QList<a11y::Element>> childrenOf(a11y::Element element);
    QCoro::Task<std::optional<QString>> roleOf(a11y::Element element);

    QCoro::Task<void> traverseWindow(QString applicationKey, QString windowKey, a11y::Element window, int depthLimit,
                                     qint64 characterBudget, std::function<void(double)> completion, double startMs,
                                     quint64 epoch);
    // The key of an element a walk reaches; nothing for a menu bar, which no walk enters, or
    // for an element without a key (logged).
    QCoro::Task<std::optional<QString>> walkedElementKey(a11y::Element element);
    QCoro::Task<std::optional<UIModel::Element>> traverseElement(a11y::Element element, int depth, Walk& walk,
                                                                 std::shared_ptr<monitor_detail::TraversalReadSlot> slot);
    // Begins the reads of children not begun yet, as far as the read-ahead window allows.
    void readMoreAhead(const std::shared_ptr<ReadAhead>& ahead);
    // Reads one element for a walk, then begins the reads of its children.
    QCoro::Task<std::shared_ptr<WalkedRead>> readWalked(a11y::Element element, int depth, std::shared_ptr<ReadAhead> ahead);
    std::shared_ptr<QCoro::Task<std::shared_ptr<WalkedRead>>> beginRead(const a11y::Element& element, int depth,
                                                                        const std::shared_ptr<ReadAhead>& ahead);
    QCoro::Task<std::optional<UIModel::Element>> refreshElement(a11y::Element element, const QString& applicationKey,
                                                                const QString& windowKey, QSet<a11y::Element>& visited,
                                                                quint64 epoch);
    // Under the lock. False for an application that is not read: a block that comes while
    // it is examined keeps it out all the same.
    bool ensureApplicationStateLocked(const QString& applicationKey, const RunningApplication& application);
    void removeElementSubtree(WindowState& window, const UIModel::Element& element);
    // Writes a refreshed element into the copies its ancestors hold, up to the window's root.
    static void replaceInAncestors(WindowState& window, UIModel::Element refreshed);
    WindowState* windowStateLocked(const QString& applicationKey, const QString& windowKey);
    // The same, unless a stop came since `epoch`: what a job begun then may still write to.
    WindowState* windowStateLocked(const QString& applicationKey, const QString& windowKey, quint64 epoch);
    // Milliseconds since the record of the window was read; the whole current time when
    // there is no state or it was never traversed. Under the lock.
    qint64 windowAgeLocked(const QString& applicationKey, const QString& windowKey) const;
    bool isSkipped(const QString& bundleIdentifier) const;
    // Forgets the applications that Privacy Mode now blocks.
    void dropBlockedApplications();
    void scheduleStep(Milliseconds delay);
    ThermalState thermalState() const;
    double monotonicNow() const;
    qint64 now() const;

    Accessibility& accessibility_;
    Workspace& workspace_;
    Scheduler& scheduler_;
    PrivacyModeStore& blacklist_;
    const ElementReader reader_;
    Options options_;
    std::unique_ptr<Actor> traversalActor_;
    std::unique_ptr<Actor> synchronizationActor_;
    Executor* traversal_ = nullptr;
    Executor* utility_ = nullptr;
    std::unique_ptr<SerialQueue> synchronization_;
    std::unique_ptr<SerialQueue> examinations_;
    // Examinations queued in a row because the window in front changed while one listened.
    int frontRechecks_ = 0;
    static constexpr int kMaxFrontRechecks = 3;

    std::atomic<bool> isRunning_{false};
    // Timers and posted jobs hold it weakly: whatever fires after the monitor is gone does
    // nothing.
    std::shared_ptr<UIMonitor*> self_;
    bool workspaceObserved_ = false; // GUI thread

    mutable std::mutex mutex_;
    GlobalState state_;
    bool isTraversing_ = false;
    // Traversal jobs not yet at their very end: a job goes on reading the window's record
    // after it clears isTraversing_, and the monitor is not idle until it is done.
    int finishingTraversals_ = 0;
    bool cancelTraversal_ = false;
    bool isStopped_ = true;
    // Raised by every stop, so that work begun before it stores nothing after it.
    quint64 epoch_ = 0;
    std::optional<CurrentKeys> currentKeys_;
    // The changed subtrees that wait for the debounced refresh, none inside another.
    QList<PendingChange> pendingChanges_;
    // Notifications waiting for their turn on the synchronization queue. One that repeats
    // while it waits says nothing new: an application that animates repeats its notifications
    // many times a second, and a queue that takes each of them falls ever further behind
    // when reads are slow.
    QSet<std::pair<QString, a11y::Element>> waitingNotifications_;
    TimerHandle debounceTimer_;
    std::shared_ptr<a11y::Observer> applicationObserver_;
    bool initialScanScheduled_ = false;
    bool isScanning_ = false;
    // The pending scan or step, cancelled when the monitor goes.
    TimerHandle scanTimer_;
    TimerHandle stepTimer_;
    std::deque<QueuedWindow> backgroundQueue_;
    bool isBackgroundTraversalRunning_ = false;
    double stepBudget_ = 40.0;
};

} // namespace vx
