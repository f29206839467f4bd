// A process that installs the crash handler in the given folder, then aborts ("abort") or
// lets an exception escape ("throw").
#include "shell/telemetry/TelemetryClients.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    static vx::SentryClient client(QString(), QStringLiteral("test"), QStringLiteral("0"), QString::fromLocal8Bit(argv[1]));
    client.installCrashHandler();
    if (std::strcmp(argv[2], "throw") == 0)
        throw std::runtime_error("escaped");
    if (std::strcmp(argv[2], "abort") == 0)
        std::abort();
    return 0;
}
