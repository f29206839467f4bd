#include "app/UnixSignalWatcher.h"
#include "core/Constants.h"
#include "platform/BundleIdentifier.h"
#include "platform/runtime/Log.h"

#include <QApplication>

#include <csignal>

using namespace vx;

namespace {

// A build without any of these values cannot run: reading each one now stops the process
// at launch, naming the key, instead of later in the middle of a sign-in or a request.
void readDeploymentSettings()
{
    const InfoDictionary& info = InfoDictionary::main();
    constants_detail::requireString(info, QStringLiteral("SENTRY_DSN"));
    constants_detail::requireString(info, QStringLiteral("SENTRY_ENV"));
    analyticsAPIKey();
    analyticsHost();
    apiOrigin();
    oauthClientID();
    oauthDomain();
    oauthRedirectURI();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vextaro"));
    QApplication::setDesktopFileName(QLatin1String(bundleIdentifier));
    QApplication::setQuitOnLastWindowClosed(false);

    readDeploymentSettings();

    UnixSignalWatcher signals({SIGINT, SIGTERM});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [](int signal) {
        log::info("VextaroApp", QStringLiteral("signal %1, quitting").arg(signal));
        QApplication::quit();
    });

    log::info("VextaroApp", QStringLiteral("running"));
    return QApplication::exec();
}
