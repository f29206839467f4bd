#pragma once

#include "core/runtime/Executor.h"

#include <QList>

#include <functional>

namespace vx::test {

// An executor whose jobs wait until the test runs them, on the test's thread: a queue that
// is busy for as long as the test wants.
class ManualExecutor final : public Executor {
public:
    void post(std::function<void()> job) override { jobs_.push_back(std::move(job)); }
    bool isCurrent() const override { return running_; }
    QString name() const override { return QStringLiteral("manual"); }

    qsizetype pending() const { return jobs_.size(); }
    // Runs the jobs queued so far and those they queue, in order.
    void runAll()
    {
        while (!jobs_.isEmpty()) {
            auto job = jobs_.takeFirst();
            running_ = true;
            job();
            running_ = false;
        }
    }

private:
    QList<std::function<void()>> jobs_;
    bool running_ = false;
};

} // namespace vx::test
