#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the kernel tells about a process under /proc.
namespace vx::ProcFs {

// Start of the process in microseconds since the Unix epoch: the boot time plus the start
// ticks of /proc/<pid>/stat. The boot time is read once per process, so keys built from it
// stay the same while this process runs even when the wall clock is adjusted. Throws
// PosixError with the failed call's errno (EPERM when there is none).
quint64 startTime(qint32 processIdentifier);

// Whether /proc has the process.
bool exists(qint32 processIdentifier);

// The resolved path of the process's executable; nothing when it cannot be read.
std::optional<QString> executable(qint32 processIdentifier);
// The process's argument vector; empty when it cannot be read.
QList<QByteArray> arguments(qint32 processIdentifier);
// One variable of the environment the process was started with.
std::optional<QByteArray> environmentVariable(qint32 processIdentifier, const QByteArray& name);
// The control-group paths of the process (one per hierarchy).
QList<QByteArray> controlGroups(qint32 processIdentifier);
// The short command name (/proc/<pid>/comm).
std::optional<QString> commandName(qint32 processIdentifier);

} // namespace vx::ProcFs
