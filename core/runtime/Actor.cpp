#include "core/runtime/Actor.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>

namespace vx {

class Actor::Thread final : public QThread {
public:
    explicit Thread(Actor* owner) : owner_(owner) {}

    QObject* context = nullptr;

protected:
    void run() override
    {
        Executor::setCurrent(owner_);
        exec();
        Executor::setCurrent(nullptr);
    }

private:
    Actor* owner_;
};

Actor::Actor(QString name) : thread_(std::make_unique<Thread>(this))
{
    thread_->setObjectName(name);
    thread_->context = new QObject;
    thread_->context->moveToThread(thread_.get());
    thread_->start();
}

Actor::~Actor()
{
    Q_ASSERT_X(!isCurrent(), "Actor", "an actor cannot destroy itself from its own thread");
    thread_->quit();
    thread_->wait();
    // The thread has ended, so nothing can touch its context any more.
    delete thread_->context;
}

void Actor::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(thread_->context, std::move(job), Qt::QueuedConnection);
}

bool Actor::isCurrent() const
{
    return QThread::currentThread() == thread_.get();
}

QString Actor::name() const
{
    return thread_->objectName();
}

void Actor::runBlocking(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        thread_->context,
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
