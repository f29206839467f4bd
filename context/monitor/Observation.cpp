// Following the user: reading elements, the application in front, and the notifications.
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Scheduler.h"

#include "context/access/ElementHelpers.h"
#include "context/monitor/CharacterCount.h"
#include "context/monitor/ElementContent.h"
#include "context/monitor/UIMonitorInternal.h"
#include "core/config/BundleIdentifier.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"
#include "core/runtime/SerialQueue.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/Workspace.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace vx {

using namespace monitor_detail;

// --- Reading elements.

QCoro::Task<std::optional<QString>> UIMonitor::roleOf(a11y::Element element)
{
    const auto role = co_await accessibility_.copyAttributeValue(element, kRole);
    co_return role ? role->text() : std::nullopt;
}

QCoro::Task<std::optional<a11y::Element>> UIMonitor::parentOf(a11y::Element element)
{
    const auto parent = co_await accessibility_.copyAttributeValue(element, kParent);
    co_return parent ? parent->element() : std::nullopt;
}

QCoro::Task<QList<a11y::Element>> UIMonitor::childrenOf(a11y::Element element)
{
    QList<a11y::Element> children;
    const auto value = co_await accessibility_.copyAttributeValue(element, kChildren);
    if (!value)
        co_return children;
    for (const a11y::Value& item : value->list().value_or(QList<a11y::Value>())) {
        if (auto child = item.element())
            children.push_back(*child);
    }
    co_return children;
}

QCoro::Task<std::optional<a11y::Element>> UIMonitor::windowOfApplication(a11y::Element application)
{
    const QStringList attributes = {QStringLiteral("focusedWindow"), QStringLiteral("mainWindow")};
    for (const QString& attribute : attributes) {
        const auto window = co_await accessibility_.copyAttributeValue(application, attribute);
        if (window && window->element())
            co_return window->element();
    }
    const auto windows = co_await accessibility_.copyAttributeValue(application, QStringLiteral("windows"));
    if (windows) {
        const QList<a11y::Value> items = windows->list().value_or(QList<a11y::Value>());
        if (!items.isEmpty() && items.first().element())
            co_return items.first().element();
    }
    co_return std::nullopt;
}

QCoro::Task<QList<a11y::Element>> UIMonitor::ancestorsOf(a11y::Element element)
{
    QList<a11y::Element> ancestors;
    std::optional<a11y::Element> current = co_await parentOf(element);
    while (current && ancestors.size() < kMaxAncestors) {
        ancestors.push_back(*current);
        current = co_await parentOf(*current);
    }
    co_return ancestors;
}

QCoro::Task<std::optional<WindowState>> UIMonitor::makeWindowState(a11y::Element window)
{
    const auto number = co_await accessibility_.windowNumber(window);
    if (!number) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get gcWindowId"));
        co_return std::nullopt;
    }
    const auto record = co_await reader_.readWindow(window);
    if (!record) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to capture window"));
        co_return std::nullopt;
    }
    WindowState made;
    made.id = *number;
    made.window = *record;
    co_return made;
}

// --- The application in front.

void UIMonitor::monitorFrontmostApplication()
{
    examinations_->enqueue([this] { return examineFrontmostApplication(); });
}

QCoro::Task<void> UIMonitor::examineFrontmostApplication()
{
    quint64 epoch = 0;
    bool traversing = false;
    {
        std::lock_guard lock(mutex_);
        if (isStopped_)
            co_return;
        epoch = epoch_;
        // A walk of the application that was in front is abandoned; give it a moment to end.
        if (isTraversing_) {
            cancelTraversal_ = true;
            traversing = true;
        }
    }
    if (traversing)
        co_await scheduler_.sleep(kRetryDelay);
    std::shared_ptr<a11y::Observer> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(applicationObserver_);
    }
    previous.reset();

    const auto frontmost = co_await workspace_.frontmostApplication();
    if (!frontmost) {
        log::trace(log::monitorDiagnostics, QStringLiteral("no frontmost application found"));
        co_return;
    }
    const QString bundleId = frontmost->bundleIdentifier.value_or(QString());
    if (bundleId.isEmpty()) {
        const QString name = frontmost->localizedName.value_or(QString());
        log::trace(log::monitorDiagnostics,
                   QStringLiteral("skipping app with no bundle id: ") + (name.isEmpty() ? QStringLiteral("unknown") : name));
        co_return;
    }
    if (isSkipped(bundleId)) {
        log::trace(log::monitorDiagnostics, QStringLiteral("skipping ignored app with bundle id: ") + bundleId);
        co_return;
    }
    const auto application = co_await accessibility_.applicationElement(frontmost->processIdentifier);
    std::optional<QString> applicationKey;
    if (application)
        applicationKey = co_await elementStableKey(*application, accessibility_);
    if (!application || !applicationKey) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get application: ") + bundleId);
        co_return;
    }
    const auto window = co_await windowOfApplication(*application);
    if (!window) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to find any window for app: ") + bundleId);
        co_return;
    }
    const auto windowKey = co_await elementStableKey(*window, accessibility_);
    if (!windowKey) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get key for window"));
        co_return;
    }

    bool existed = false;
    qint64 age = 0;
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_)
            co_return;
        existed = windowStateLocked(*applicationKey, *windowKey) != nullptr;
        age = windowAgeLocked(*applicationKey, *windowKey);
        if (!ensureApplicationStateLocked(*applicationKey, *frontmost))
            co_return;
    }
    if (!existed) {
        const auto made = co_await makeWindowState(*window);
        if (!made)
            co_return;
        std::lock_guard lock(mutex_);
        if (epoch != epoch_ || !state_.contains(*applicationKey))
            co_return;
        state_[*applicationKey].windows.insert(*windowKey, *made);
    }
    const QString described = *applicationKey + QStringLiteral(", window: ") + *windowKey + QStringLiteral("...");
    if (existed && age < kReuseAgeMs) {
        log::trace(log::monitorDiagnostics, QStringLiteral("reusing existing ui elements for ") + described);
    } else {
        log::trace(log::monitorDiagnostics, QStringLiteral("traversing ui elements for ") + described);
        startTraversalJob(*applicationKey, *windowKey, *window, kForegroundDepthLimit, kForegroundCharacterBudget);
    }
    co_await observeApplication(frontmost->processIdentifier, *application, *applicationKey, *windowKey, epoch);
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_)
            co_return;
    }
    log::trace(log::monitorDiagnostics, QStringLiteral("monitoring changes for ") + described);

    // A window brought to the front while the listening was set up told no one: look once
    // more now that its notices are heard (a few times in a row at most, should the
    // application keep changing its mind).
    const auto front = co_await windowOfApplication(*application);
    std::optional<QString> frontKey;
    if (front)
        frontKey = co_await elementStableKey(*front, accessibility_);
    if (frontKey && *frontKey != *windowKey && frontRechecks_ < kMaxFrontRechecks) {
        ++frontRechecks_;
        monitorFrontmostApplication();
    } else {
        frontRechecks_ = 0;
    }
}

QCoro::Task<void> UIMonitor::observeApplication(qint32 processIdentifier, a11y::Element application, QString applicationKey,
                                                QString windowKey, quint64 epoch)
{
    if (processIdentifier < 1) {
        log::trace(log::monitorDiagnostics, QStringLiteral("invalid pid: ") + QString::number(processIdentifier));
        co_return;
    }
    {
        std::lock_guard lock(mutex_);
        // Gone from the model when it was blocked meanwhile.
        if (epoch != epoch_ || !state_.contains(applicationKey))
            co_return;
        currentKeys_ = CurrentKeys{applicationKey, windowKey};
    }
    auto callback = [this](const QString& notification, const a11y::Element& element) {
        onNotification(notification, element);
    };
    const auto created = co_await accessibility_.createObserver(processIdentifier, std::move(callback));
    if (!created) {
        log::trace(log::monitorDiagnostics,
                   QStringLiteral("failed to create accessibility observer: ") + describe(created.error()));
        co_return;
    }
    const std::shared_ptr<a11y::Observer> observer = *created;
    std::shared_ptr<a11y::Observer> previous;
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_ || !state_.contains(applicationKey))
            co_return;
        previous = std::exchange(applicationObserver_, observer);
    }
    previous.reset();
    for (const QString& notification : a11y::notifications::all())
        observer->addNotification(application, notification);
    const auto windows = co_await accessibility_.copyAttributeValue(application, QStringLiteral("windows"));
    if (windows && windows->list()) {
        const QList<a11y::Value> items = *windows->list();
        for (const a11y::Value& item : items) {
            if (auto element = item.element())
                co_await registerNotifications(*element, observer, 0);
        }
        co_return;
    }
    const auto mainWindow = co_await accessibility_.copyAttributeValue(application, QStringLiteral("mainWindow"));
    if (mainWindow && mainWindow->element())
        co_await registerNotifications(*mainWindow->element(), observer, 0);
}

QCoro::Task<void> UIMonitor::registerNotifications(a11y::Element element, std::shared_ptr<a11y::Observer> observer,
                                                   int depth)
{
    if (depth > 2)
        co_return;
    for (const QString& notification : a11y::notifications::all())
        observer->addNotification(element, notification);
    const auto children = co_await accessibility_.copyAttributeValue(element, kChildren);
    if (!children || !children->list())
        co_return;
    const QList<a11y::Value> items = *children->list();
    for (const a11y::Value& item : items) {
        if (auto child = item.element())
            co_await registerNotifications(*child, observer, depth + 1);
    }
}

// --- Notifications, on the synchronization queue.

void UIMonitor::onNotification(const QString& notification, const a11y::Element& element)
{
    {
        std::lock_guard lock(mutex_);
        if (isStopped_)
            return;
        if (waitingNotifications_.contains({notification, element}))
            return;
        waitingNotifications_.insert({notification, element});
    }
    synchronization_->enqueue([this, notification, element] {
        {
            std::lock_guard lock(mutex_);
            waitingNotifications_.remove({notification, element});
        }
        return handleNotification(notification, element);
    });
}

QCoro::Task<void> UIMonitor::handleNotification(QString notification, a11y::Element element)
{
    if (notification == a11y::notifications::focusedWindowChanged || notification == a11y::notifications::mainWindowChanged)
        co_await handleWindowChange(element);
    quint64 epoch = 0;
    {
        std::lock_guard lock(mutex_);
        if (isStopped_ || isTraversing_ || !currentKeys_)
            co_return;
        epoch = epoch_;
    }
    // The grandparent of what changed: a change often reshapes its neighbourhood.
    a11y::Element target = element;
    if (const auto parent = co_await parentOf(element)) {
        target = *parent;
        if (const auto grandparent = co_await parentOf(*parent))
            target = *grandparent;
    }
    QList<a11y::Element> ancestors = co_await ancestorsOf(target);
    const ThermalState thermal = thermalState();
    Milliseconds delay{0};
    TimerHandle previous;
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_)
            co_return;
        // A subtree already waiting holds this change; one inside this change's subtree gives
        // way to it. Changes in separate branches each wait: refreshing only the shallowest
        // would lose the others until the next full traversal.
        const bool held = std::any_of(pendingChanges_.cbegin(), pendingChanges_.cend(), [&](const PendingChange& pending) {
            return pending.element == target || ancestors.contains(pending.element);
        });
        if (!held) {
            pendingChanges_.removeIf([&](const PendingChange& pending) { return pending.ancestors.contains(target); });
            pendingChanges_.push_back(PendingChange{target, std::move(ancestors)});
        }
        previous = std::exchange(debounceTimer_, TimerHandle());
        delay = traversalDelay(pendingChanges_.size(), thermal);
    }
    previous.cancel();
    TimerHandle timer = scheduler_.schedule(delay, [self = std::weak_ptr(self_)] {
        if (auto monitor = self.lock())
            (*monitor)->synchronization_->enqueue([this_ = *monitor] { return this_->flushPendingChanges(); });
    });
    std::lock_guard lock(mutex_);
    if (epoch != epoch_) {
        timer.cancel();
        co_return;
    }
    debounceTimer_ = timer;
}

QCoro::Task<void> UIMonitor::flushPendingChanges()
{
    QList<PendingChange> entries;
    CurrentKeys keys;
    quint64 epoch = 0;
    {
        std::lock_guard lock(mutex_);
        // Left as they are until the next notification.
        if (isStopped_ || isTraversing_ || !currentKeys_)
            co_return;
        keys = *currentKeys_;
        epoch = epoch_;
        entries = pendingChanges_;
    }
    // Shallowest first, the earliest of equals.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PendingChange& a, const PendingChange& b) { return a.ancestors.size() < b.ancestors.size(); });
    for (const PendingChange& entry : std::as_const(entries))
        co_await refreshPendingSubtree(keys.applicationKey, keys.windowKey, entry.element);
    std::lock_guard lock(mutex_);
    if (epoch != epoch_)
        co_return;
    pendingChanges_.clear();
    debounceTimer_ = TimerHandle();
}

QCoro::Task<void> UIMonitor::handleWindowChange(a11y::Element element)
{
    const auto role = co_await roleOf(element);
    if (!role || !a11y::roles::isKnownRole(*role)) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get element role"));
        co_return;
    }
    if (*role != u"AXWindow") {
        log::trace(log::monitorDiagnostics, QStringLiteral("element is not a window"));
        co_return;
    }
    const auto windowKey = co_await elementStableKey(element, accessibility_);
    if (!windowKey) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get window key"));
        co_return;
    }
    std::optional<RunningApplication> running;
    std::optional<QString> applicationKey;
    const auto pid = co_await accessibility_.processIdentifier(element);
    if (pid)
        running = co_await accessibility_.runningApplication(*pid);
    if (running) {
        if (const auto application = co_await accessibility_.applicationElement(*pid))
            applicationKey = co_await elementStableKey(*application, accessibility_);
    }
    if (!applicationKey) {
        log::trace(log::monitorDiagnostics, QStringLiteral("failed to get application for window ") + *windowKey);
        co_return;
    }
    if (isSkipped(*applicationKey))
        co_return;

    quint64 epoch = 0;
    bool same = false;
    {
        std::lock_guard lock(mutex_);
        if (isStopped_)
            co_return;
        epoch = epoch_;
        if (!ensureApplicationStateLocked(*applicationKey, *running))
            co_return;
        same = currentKeys_ && currentKeys_->windowKey == *windowKey;
        // The followed window is the one that now has the focus, so that refreshes land in it.
        currentKeys_ = CurrentKeys{*applicationKey, *windowKey};
    }
    if (!same) {
        log::trace(log::monitorDiagnostics, QStringLiteral("new window detected: ") + *windowKey);
        const auto made = co_await makeWindowState(element);
        if (!made)
            co_return;
        std::lock_guard lock(mutex_);
        if (epoch != epoch_ || !state_.contains(*applicationKey))
            co_return;
        state_[*applicationKey].windows.insert(*windowKey, *made);
    }
    qint64 age = 0;
    {
        std::lock_guard lock(mutex_);
        if (epoch != epoch_)
            co_return;
        age = windowAgeLocked(*applicationKey, *windowKey);
    }
    if (same && age < kRetraverseAgeMs)
        co_return;
    startTraversalJob(*applicationKey, *windowKey, element, kForegroundDepthLimit, kForegroundCharacterBudget);
}

} // namespace vx
