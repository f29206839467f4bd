#include "core/runtime/Executor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vx {
namespace {

thread_local Executor* t_current = nullptr;

class MainExecutor final : public Executor {
public:
    void post(std::function<void()> job) override
    {
        // Work that ends on another thread after the application has gone (a keyring call
        // still running when the user quits) has nowhere to resume: the process is ending,
        // so its continuation is dropped.
        auto* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
    }

    bool isCurrent() const override
    {
        auto* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    QString name() const override { return QStringLiteral("main"); }
};

} // namespace

Executor& Executor::main()
{
    static MainExecutor executor;
    return executor;
}

Executor* Executor::current()
{
    if (t_current)
        return t_current;
    if (main().isCurrent())
        return &main();
    return nullptr;
}

void Executor::setCurrent(Executor* executor)
{
    t_current = executor;
}

} // namespace vx
