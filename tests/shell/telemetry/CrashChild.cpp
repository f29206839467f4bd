// A process that installs the crash handler in the given folder, then aborts ("abort"), lets
// an exception escape ("throw") or exits ("exit"). "reused-pid" first leaves the record of an
// earlier crashed process that had this process's id, then exits.
#include "shell/telemetry/TelemetryClients.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    if (std::strcmp(argv[2], "reused-pid") == 0) {
        QDir().mkpath(QString::fromLocal8Bit(argv[1]));
        QFile earlier(
            QDir(QString::fromLocal8Bit(argv[1])).filePath(QString::number(::getpid()) + QStringLiteral(".crash")));
        if (!earlier.open(QIODevice::WriteOnly) || earlier.write("signal 11\n") != 10)
            return 3;
    }
    static vx::SentryClient client(QString(), QStringLiteral("test"), QStringLiteral("0"), QString::fromLocal8Bit(argv[1]));
    client.installCrashHandler();
    if (std::strcmp(argv[2], "throw") == 0)
        throw std::runtime_error("escaped");
    if (std::strcmp(argv[2], "abort") == 0)
        std::abort();
    return 0;
}
