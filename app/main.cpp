#include "api/client/Api.h"
#include "app/UnixSignalWatcher.h"
#include "core/config/Constants.h"
#include "core/config/BundleIdentifier.h"
#include "core/runtime/Log.h"
#include "app/LocalModelEmbedder.h"
#include "core/telemetry/TelemetryClients.h"
#include "platform/webauth/RedirectHandoff.h"
#include "signin/errors/ClientErrors.h"
#include "signin/requests/SignInTransport.h"
#include "signin/state/AuthManager.h"
#include "signin/state/SignInFactories.h"
#include "tools/patch/ApplyElementPatch.h"
#include "ui/highlight/ElementHighlightOverlay.h"

#include <QApplication>
#include <QUrl>

#include <csignal>
#include <memory>
#include <optional>

using namespace vx;

namespace {

// A build without any of these values cannot run: reading each one now stops the process
// at launch, naming the key, instead of later in the middle of a sign-in or a request.
void readDeploymentSettings()
{
    const InfoDictionary& info = InfoDictionary::main();
    constants_detail::requireString(info, QStringLiteral("SENTRY_DSN"));
    constants_detail::requireString(info, QStringLiteral("SENTRY_ENV"));
    analyticsApiKey();
    analyticsHost();
    apiOrigin();
    oauthClientId();
    oauthDomain();
    oauthRedirectUri();
}

// The sign-in state: the web sign-in and the token-endpoint client of the information
// dictionary's client id, domain and redirect URI, both sending through one transport, the
// keyring's storage, and the telemetry clients installed in core/telemetry (installed before
// this point: the sign-in state keeps the ones it is given). A domain that forms no URL is
// a defect of the build and stops the application.
std::unique_ptr<AuthManager> makeSignInState()
{
    try {
        const auto transport = makeSignInTransport();
        auto webAuthClient = webAuth(oauthClientId(), oauthDomain(), transport);
        webAuthClient->redirectURL(oauthRedirectUri());
        return std::make_unique<AuthManager>(AuthManager::Clients{std::move(webAuthClient),
                                                                  authentication(oauthClientId(), oauthDomain(), transport),
                                                                  {}, AnalyticsClient::shared(),
                                                                  CrashReportingClient::shared()});
    } catch (const SignInConfigurationError& error) {
        log::fatal("AuthManager", error.localizedDescription());
    }
}

// The only argument is a URL when the desktop starts us as the handler of the sign-in's
// redirect scheme.
std::optional<QUrl> redirectArgument(int argc, char* argv[])
{
    if (argc != 2)
        return std::nullopt;
    const QUrl url(QString::fromLocal8Bit(argv[1]), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isLocalFile())
        return std::nullopt;
    return url;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const auto redirect = redirectArgument(argc, argv)) {
        // Handed to the running instance, whose sign-in waits for it; no second instance
        // starts. The URL carries a code, so it is never written out.
        QCoreApplication handoff(argc, argv);
        if (handOffRedirect(*redirect))
            return 0;
        log::warning("VextaroApp", QStringLiteral("No sign-in is waiting for this address."));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vextaro"));
    QApplication::setDesktopFileName(QLatin1String(bundleIdentifier));
    QApplication::setQuitOnLastWindowClosed(false);

    readDeploymentSettings();

    const std::unique_ptr<AuthManager> authManager = makeSignInState();
    AuthManager::installShared(authManager.get());
    // The server API asks the sign-in state for its bearer token.
    API::installAccessTokenProvider([manager = authManager.get()] { return manager->accessToken(); });
    // Documents are embedded by the local model, through the model pool.
    Embedder::installShared(std::make_shared<LocalModelEmbedder>());
    // The edit tool outlines the element it changed with the overlay window.
    ElementHighlighter::install(&ElementHighlightOverlay::shared());
    installApplyElementPatchTool();

    UnixSignalWatcher signals({SIGINT, SIGTERM});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [](int signal) {
        log::info("VextaroApp", QStringLiteral("signal %1, quitting").arg(signal));
        QApplication::quit();
    });

    log::info("VextaroApp", QStringLiteral("running"));
    return QApplication::exec();
}
