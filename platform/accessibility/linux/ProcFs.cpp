#include "platform/accessibility/linux/ProcFs.h"

#include "core/runtime/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vx {
namespace {

// The whole of a small /proc file, read with plain system calls so that errno is the
// failing call's.
std::optional<QByteArray> readProcFile(const QByteArray& path, int* failure = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (failure)
            *failure = errno;
        return std::nullopt;
    }
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (failure)
                *failure = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        content.append(buffer, count);
        if (content.size() > 1 << 20)
            break;
    }
    ::close(fd);
    return content;
}

QByteArray procPath(qint32 processIdentifier, const char* entry)
{
    return "/proc/" + QByteArray::number(processIdentifier) + '/' + entry;
}

[[noreturn]] void fail(int code)
{
    throw PosixError(code > 0 ? code : EPERM);
}

quint64 bootTimeSeconds()
{
    static const std::optional<quint64> seconds = []() -> std::optional<quint64> {
        const auto stat = readProcFile("/proc/stat");
        if (!stat)
            return std::nullopt;
        for (const QByteArray& line : stat->split('\n')) {
            if (line.startsWith("btime ")) {
                bool ok = false;
                const quint64 value = line.mid(6).trimmed().toULongLong(&ok);
                if (ok)
                    return value;
            }
        }
        return std::nullopt;
    }();
    if (!seconds)
        fail(EPERM);
    return *seconds;
}

} // namespace

quint64 ProcFs::startTime(qint32 processIdentifier)
{
    if (processIdentifier < 1)
        fail(ESRCH);
    int failure = 0;
    const auto stat = readProcFile(procPath(processIdentifier, "stat"), &failure);
    if (!stat)
        fail(failure);
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        fail(EINVAL);
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    // Field 22 of the whole line ("starttime") is the 20th after the command name.
    if (fields.size() < 20)
        fail(EINVAL);
    bool ok = false;
    const quint64 ticks = fields[19].toULongLong(&ok);
    if (!ok)
        fail(EINVAL);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        fail(EINVAL);
    return bootTimeSeconds() * 1000000ull + ticks * 1000000ull / quint64(ticksPerSecond);
}

bool ProcFs::exists(qint32 processIdentifier)
{
    return processIdentifier > 0 && ::access(procPath(processIdentifier, "stat").constData(), F_OK) == 0;
}

std::optional<QString> ProcFs::executable(qint32 processIdentifier)
{
    const QString target = QFileInfo(QString::fromLocal8Bit(procPath(processIdentifier, "exe"))).symLinkTarget();
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

QList<QByteArray> ProcFs::arguments(qint32 processIdentifier)
{
    const auto content = readProcFile(procPath(processIdentifier, "cmdline"));
    if (!content || content->isEmpty())
        return {};
    QList<QByteArray> arguments = content->split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

std::optional<QByteArray> ProcFs::environmentVariable(qint32 processIdentifier, const QByteArray& name)
{
    const auto content = readProcFile(procPath(processIdentifier, "environ"));
    if (!content)
        return std::nullopt;
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : content->split('\0')) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return std::nullopt;
}

QList<QByteArray> ProcFs::controlGroups(qint32 processIdentifier)
{
    const auto content = readProcFile(procPath(processIdentifier, "cgroup"));
    if (!content)
        return {};
    QList<QByteArray> paths;
    for (const QByteArray& line : content->split('\n')) {
        // "hierarchy:controllers:path"
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second > 0)
            paths.push_back(line.mid(second + 1));
    }
    return paths;
}

std::optional<QString> ProcFs::commandName(qint32 processIdentifier)
{
    const auto content = readProcFile(procPath(processIdentifier, "comm"));
    if (!content)
        return std::nullopt;
    return QString::fromUtf8(content->trimmed());
}

} // namespace vx
