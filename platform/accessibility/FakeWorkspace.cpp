#include "platform/accessibility/FakeWorkspace.h"

namespace vx {

QCoro::Task<std::optional<RunningApplication>> FakeWorkspace::frontmostApplication()
{
    std::lock_guard lock(mutex_);
    co_return std::optional<RunningApplication>(frontmost_);
}

QCoro::Task<QList<RunningApplication>> FakeWorkspace::runningApplications()
{
    std::lock_guard lock(mutex_);
    co_return QList<RunningApplication>(running_);
}

void FakeWorkspace::setFrontmostApplication(std::optional<RunningApplication> application)
{
    std::lock_guard lock(mutex_);
    frontmost_ = std::move(application);
}

void FakeWorkspace::setRunningApplications(QList<RunningApplication> applications)
{
    std::lock_guard lock(mutex_);
    running_ = std::move(applications);
}

void FakeWorkspace::activate(std::optional<RunningApplication> application)
{
    setFrontmostApplication(std::move(application));
    Q_EMIT didActivateApplication();
}

void FakeWorkspace::switchSpace()
{
    Q_EMIT activeSpaceDidChange();
}

} // namespace vx
