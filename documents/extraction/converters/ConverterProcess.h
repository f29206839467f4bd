#pragma once

#include "core/runtime/Scheduler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// One run of a converter program that prints a document's text.
struct ConverterRun {
    QString program;        // run directly with `arguments`, never through a shell
    QStringList arguments;
    Milliseconds timeout;   // from just after the launch
    qint64 outputLimit;     // bytes of standard output kept at most
};

// Runs the converter on the calling thread's event loop (the GUI thread or an actor) with
// standard input from the null device, reading its output while it runs. Gives the whole
// output when the converter ends with status 0 in time; nothing when it cannot be launched,
// ends otherwise, prints more than the limit, or outlives the timeout. A converter stopped
// for its timeout or its output is killed and reaped before this returns.
QCoro::Task<std::optional<QByteArray>> runConverter(ConverterRun run, Scheduler& scheduler);

} // namespace vx
