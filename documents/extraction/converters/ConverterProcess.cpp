#include "documents/extraction/converters/ConverterProcess.h"

#include "core/runtime/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <coroutine>
#include <memory>

namespace vx {

namespace {

constexpr qsizetype errorOutputKept = 4096;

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
            QMetaObject::invokeMethod(
                context, [handle = waiter] { handle.resume(); }, Qt::QueuedConnection);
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

QCoro::Task<ConverterResult> runConverter(ConverterRun run, Scheduler& scheduler)
{
    auto context = std::make_unique<QObject>();
    auto process = std::make_unique<QProcess>();
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const int input = run.standardInput;
    const std::optional<qint64> memoryLimit = run.memoryLimit;
    // In the child, between fork and exec: only calls that are safe there.
    process->setChildProcessModifier([input, memoryLimit] {
        // Gone with the thread that started it, so that quitting never waits on a converter.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (input >= 0)
            ::dup2(input, STDIN_FILENO);
        if (memoryLimit) {
            const rlimit limit{rlim_t(*memoryLimit), rlim_t(*memoryLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });

    Completion completion;
    completion.context = context.get();
    ConverterResult result;
    bool overflow = false;
    bool timedOut = false;
    bool failedToStart = false;

    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, context.get(), [&] {
        // Drained as it comes, so that a long text never fills the pipe and stalls the converter.
        result.output += process->readAllStandardOutput();
        if (result.output.size() > run.outputLimit && !overflow) {
            overflow = true;
            process->kill();
        }
    });
    QObject::connect(process.get(), &QProcess::readyReadStandardError, context.get(), [&] {
        const QByteArray more = process->readAllStandardError();
        if (result.errorOutput.size() < errorOutputKept)
            result.errorOutput += more.left(errorOutputKept - result.errorOutput.size());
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

    if (failedToStart) {
        result.outcome = ConverterResult::Outcome::couldNotStart;
        co_return result;
    }
    result.output += process->readAllStandardOutput();
    if (result.errorOutput.size() < errorOutputKept)
        result.errorOutput += process->readAllStandardError().left(errorOutputKept - result.errorOutput.size());
    result.crashed = process->exitStatus() != QProcess::NormalExit;
    result.exitCode = result.crashed ? 0 : process->exitCode();
    if (timedOut)
        result.outcome = ConverterResult::Outcome::timedOut;
    else if (overflow || result.output.size() > run.outputLimit)
        result.outcome = ConverterResult::Outcome::tooMuchOutput;
    else if (result.crashed || result.exitCode != 0)
        result.outcome = ConverterResult::Outcome::failed;
    else
        result.outcome = ConverterResult::Outcome::finished;
    if (result.outcome != ConverterResult::Outcome::finished)
        result.output.clear();
    co_return result;
}

} // namespace vx
