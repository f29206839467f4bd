#include "context/access/AccessibilityManager.h"

#include "platform/accessibility/Accessibility.h"
#include "core/runtime/Async.h"
#include "core/runtime/Scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <array>

namespace vx {
namespace {

// Assigns the answer of one trust test without prompting, unless the manager is gone.
QCoro::Task<void> testTrust(QPointer<AccessibilityManager> manager, Accessibility& accessibility)
{
    const bool trusted = co_await accessibility.isProcessTrusted(false);
    if (manager)
        manager->answered(trusted);
}

} // namespace

AccessibilityManager::AccessibilityManager(Accessibility& accessibility, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , accessibility_(accessibility)
    , scheduler_(scheduler)
{
    detach(testTrust(this, accessibility_), "AccessibilityManager");
}

AccessibilityManager& AccessibilityManager::shared()
{
    static AccessibilityManager* manager = [] {
        auto* made = new AccessibilityManager(Accessibility::shared(), Scheduler::system());
        if (QCoreApplication* application = QCoreApplication::instance();
            application && made->thread() != application->thread())
            made->moveToThread(application->thread());
        return made;
    }();
    return *manager;
}

void AccessibilityManager::setIsGranted(bool granted)
{
    if (granted == isGranted_)
        return;
    isGranted_ = granted;
    Q_EMIT isGrantedChanged(isGranted_);
}

void AccessibilityManager::answered(bool trusted)
{
    setIsGranted(trusted);
    if (isLoaded_)
        return;
    isLoaded_ = true;
    Q_EMIT isLoadedChanged(true);
}

void AccessibilityManager::scheduleRechecks()
{
    static constexpr std::array<int, 8> delaysSeconds = {1, 5, 10, 15, 20, 30, 45, 60};
    const QPointer<AccessibilityManager> weak(this);
    for (int seconds : delaysSeconds) {
        scheduler_.schedule(Milliseconds(seconds * 1000), [weak] {
            if (weak && !weak->isGranted())
                weak->recheck();
        });
    }
}

void AccessibilityManager::recheck()
{
    detach(testTrust(this, accessibility_), "AccessibilityManager");
}

} // namespace vx
