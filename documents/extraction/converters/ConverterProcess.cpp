#include "documents/extraction/converters/ConverterProcess.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <coroutine>
#include <memory>

namespace vx {

namespace {

// Resumes the waiting coroutine once, from the event loop (never from inside a signal of the
// process, which the coroutine may then delete).
struct Completion {
    std::coroutine_handle<> waiter;
    bool done = false;
    QObject* context = nullptr;

    void finish()
    {
        if (done)
            return;
        done = true;
        if (waiter)
            QMetaObject::invokeMethod(context, [handle = waiter] { handle.resume(); }, Qt::QueuedConnection);
    }

    auto wait()
    {
        struct Awaiter {
            Completion& completion;
            bool await_ready() const { return completion.done; }
            void await_suspend(std::coroutine_handle<> handle) { completion.waiter = handle; }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }
};

} // namespace

QCoro::Task<std::optional<QByteArray>> runConverter(ConverterRun run, Scheduler& scheduler)
{
    auto context = std::make_unique<QObject>();
    auto process = std::make_unique<QProcess>();
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    // Standard error stays the application's; only standard output is read.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);

    Completion completion;
    completion.context = context.get();
    QByteArray output;
    bool overflow = false;
    bool timedOut = false;
    bool failedToStart = false;

    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, context.get(), [&] {
        // Drained as it comes, so that a long text never fills the pipe and stalls the converter.
        output += process->readAllStandardOutput();
        if (output.size() > run.outputLimit && !overflow) {
            overflow = true;
            process->kill();
        }
    });
    QObject::connect(process.get(), &QProcess::finished, context.get(), [&] { completion.finish(); });
    QObject::connect(process.get(), &QProcess::errorOccurred, context.get(), [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            completion.finish();
        }
    });

    process->start(QIODevice::ReadOnly);
    TimerHandle deadline = scheduler.schedule(run.timeout, [&] {
        timedOut = true;
        process->kill();
    });
    co_await completion.wait();
    deadline.cancel();

    if (failedToStart)
        co_return std::nullopt;
    output += process->readAllStandardOutput();
    if (timedOut || overflow || output.size() > run.outputLimit)
        co_return std::nullopt;
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
        co_return std::nullopt;
    co_return output;
}

} // namespace vx
