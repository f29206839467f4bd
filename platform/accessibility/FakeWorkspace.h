#pragma once

#include "platform/accessibility/Workspace.h"

#include <mutex>

namespace vx {

// A workspace for tests: the front application and the running ones are what the test sets.
class FakeWorkspace final : public Workspace {
    Q_OBJECT
public:
    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() override;
    QCoro::Task<QList<RunningApplication>> runningApplications() override;

    void setFrontmostApplication(std::optional<RunningApplication> application);
    void setRunningApplications(QList<RunningApplication> applications);
    // Brings the application to the front and announces it.
    void activate(std::optional<RunningApplication> application);
    // Announces a switch of desktop.
    void switchSpace();

private:
    std::mutex mutex_;
    std::optional<RunningApplication> frontmost_;
    QList<RunningApplication> running_;
};

} // namespace vx
