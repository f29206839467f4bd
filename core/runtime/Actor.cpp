#include "core/runtime/Actor.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <pthread.h>

#include <exception>

namespace vx {

// A plain thread rather than a QThread: QThread::wait() returns as soon as run() is over,
// while the thread still runs its thread-local and thread-specific-data destructors (OpenSSL
// frees its per-thread state there). An actor destroyed during exit then had its thread
// cleaning up while the exit handlers freed what that cleanup uses. Joining waits for all of
// it. Qt adopts the thread, so objects, queued calls and QThread::currentThread() work as on a
// QThread.
Actor::Actor(QString name) : name_(std::move(name))
{
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    thread_ = std::thread([this, &started] { loop(started); });
    ready.wait();
}

void Actor::loop(std::promise<void>& started)
{
    // The system keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name_.toUtf8().left(15).constData());
    qthread_ = QThread::currentThread();
    qthread_->setObjectName(name_);
    QEventLoop events;
    QObject context;
    context_ = &context;
    threadId_ = std::this_thread::get_id();
    Executor::setCurrent(this);
    started.set_value();
    events.exec();
    Executor::setCurrent(nullptr);
    // The context's destructor drops the jobs still queued.
}

Actor::~Actor()
{
    Q_ASSERT_X(!isCurrent(), "Actor", "an actor cannot destroy itself from its own thread");
    // Queued jobs are skipped from now on. The loop is stopped through the thread rather than
    // by a queued call: an actor may outlive the application, which then delivers no events,
    // and a stop asked before the loop has started still counts.
    stopping_.store(true);
    qthread_->exit();
    thread_.join();
}

void Actor::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(
        context_,
        [this, job = std::move(job)] {
            if (!stopping_.load())
                job();
        },
        Qt::QueuedConnection);
}

bool Actor::isCurrent() const
{
    return std::this_thread::get_id() == threadId_;
}

QString Actor::name() const
{
    return name_;
}

void Actor::runBlocking(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        context_,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

} // namespace vx
