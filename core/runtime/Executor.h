#pragma once

#include <QString>

#include <functional>

namespace vx {

// A serial executor: jobs posted to it run one at a time, in posting order, on one thread.
// The main executor is the GUI thread's event loop; every Actor owns another one.
class Executor {
public:
    virtual ~Executor() = default;

    virtual void post(std::function<void()> job) = 0;
    // Whether the calling thread is this executor's thread.
    virtual bool isCurrent() const = 0;
    virtual QString name() const = 0;

    // The GUI thread. Needs a QCoreApplication.
    static Executor& main();
    // The executor whose thread is calling, or nullptr on a thread that is neither the
    // GUI thread nor an actor's.
    static Executor* current();

protected:
    // Actors mark their thread so that current() finds them.
    static void setCurrent(Executor* executor);
};

} // namespace vx
