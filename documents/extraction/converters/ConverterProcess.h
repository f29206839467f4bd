#pragma once

#include "core/runtime/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

class Scheduler;

// One run of a converter program that prints a document's text.
struct ConverterRun {
    QString program; // run directly with `arguments`, never through a shell
    QStringList arguments;
    Milliseconds timeout; // from just after the launch
    qint64 outputLimit;   // bytes of standard output kept at most
    // The most address space the converter may take; nothing: no limit of ours.
    std::optional<qint64> memoryLimit;
    // A descriptor the converter reads as its standard input (the document itself); the null
    // device when negative. Not closed here.
    int standardInput = -1;
};

struct ConverterResult {
    enum class Outcome {
        finished, // ended with status 0 in time
        couldNotStart,
        timedOut,      // killed at its deadline
        tooMuchOutput, // killed for printing more than the limit
        failed,        // ended with another status, or by a signal
    };
    Outcome outcome = Outcome::couldNotStart;
    QByteArray output;      // standard output, when finished
    QByteArray errorOutput; // the start of standard error: read, never shown or logged
    int exitCode = 0;
    bool crashed = false; // ended by a signal (the kernel's, or an abort)
};

// Runs the converter on the calling thread's event loop (the GUI thread or an actor), reading
// its output while it runs. Its standard error never reaches ours. A converter stopped for its
// deadline or its output is killed and reaped before this returns; one left running when the
// application ends is killed with it.
QCoro::Task<ConverterResult> runConverter(ConverterRun run, Scheduler& scheduler);

} // namespace vx
