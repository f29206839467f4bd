#include "api/client/Api.h"
#include "app/UnixSignalWatcher.h"
#include "app/startup/ApplicationShell.h"
#include "app/startup/OwnAccessibility.h"
#include "app/instance/SingleInstance.h"
#include "app/tray/DocumentsPipelineStatus.h"
#include "app/chat/AppChatFeature.h"
#include "app/chat/ClientToolsRunner.h"
#include "chat-ui/files/FilePartViews.h"
#include "chat-ui/floating/FloatingChat.h"
#include "chat-ui/tools/ToolPartViews.h"
#include "chat-ui/tools/ToolViewEnvironment.h"
#include "chat-ui/windowed/WindowedChatWindow.h"
#include "chat/windowed/WindowedChat.h"
#include "context/screen/OnScreenWindows.h"
#include "app/windows/UpdateNotice.h"
#include "app/windows/WindowServices.h"
#include "chat/feature/ChatFeatureManager.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/AppDirectoriesStore.h"
#include "core/stores/PrivacyModeStore.h"
#include "documents/database/DocumentDatabase.h"
#include "documents/locations/DocumentLocationsManager.h"
#include "onboarding/steps/OnboardingServices.h"
#include "onboarding/window/OnboardingWindow.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/shortcut/GlobalShortcuts.h"
#include "platform/shortcut/FakeHotKeyGrabber.h"
#include "platform/shortcut/linux/XcbHotKeyGrabber.h"
#include "settings/window/SettingsServices.h"
#include "settings/window/SettingsWindow.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tools/approvals/ApprovalManagers.h"
#include "ui/shortcut/GlobalShortcutRegistry.h"
#include "context/access/AccessibilityManager.h"
#include "context/monitor/UIMonitor.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/preferences/Preferences.h"
#include "documents/processing/PauseController.h"
#include "documents/processing/ProcessingService.h"
#include "documents/scanning/ScannerService.h"
#include "documents/uploading/UploadService.h"
#include "embeddings/array/BlasKernels.h"
#include "embeddings/runner/ModelPool.h"
#include "shell/features/FeaturesManager.h"
#include "shell/readiness/ConfigurationManager.h"
#include "shell/telemetry/TelemetryClients.h"
#include "shell/updater/Updater.h"
#include "ui/style/Styles.h"
#include "ui/views/ShortcutConverters.h"
#include "ui/windows/WindowRegistry.h"
#include "core/config/Constants.h"
#include "core/config/BundleIdentifier.h"
#include "core/runtime/Log.h"
#include "app/LocalModelEmbedder.h"
#include "core/telemetry/TelemetryClients.h"
#include "platform/webauth/RedirectHandoff.h"
#include "platform/webauth/WebAuthSession.h"
#include "signin/errors/ClientErrors.h"
#include "signin/requests/SignInTransport.h"
#include "signin/state/AuthManager.h"
#include "signin/state/SignInFactories.h"
#include "tools/patch/ApplyElementPatch.h"
#include "ui/highlight/ElementHighlightOverlay.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QDir>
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

// Hands the sign-in state's identity calls to whatever analytics client is installed when they
// happen: the sign-in state is made before the analytics client is set up.
class InstalledAnalytics final : public AnalyticsClient {
public:
    void identify(const QString& distinctId, const Json& userProperties) override
    {
        AnalyticsClient::shared()->identify(distinctId, userProperties);
    }
    void registerSuperProperties(const Json& properties) override
    {
        AnalyticsClient::shared()->registerSuperProperties(properties);
    }
    void unregisterSuperProperty(const QString& name) override { AnalyticsClient::shared()->unregisterSuperProperty(name); }
    void reset() override { AnalyticsClient::shared()->reset(); }
};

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
                                                                  {},
                                                                  std::make_shared<InstalledAnalytics>(),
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

// A desktop-entry action ("--chat", "--all-chats", "--settings", "--quit"), or "reopen" for a
// plain launch.
QString instanceRequest(int argc, char* argv[])
{
    if (argc == 2) {
        const QString argument = QString::fromLocal8Bit(argv[1]);
        for (const char* action : {"chat", "all-chats", "settings", "quit"}) {
            if (argument == QLatin1String("--") + QLatin1String(action))
                return QLatin1String(action);
        }
    }
    return QStringLiteral("reopen");
}


// Everything the application is, from its settings to its windows; returns the event loop's
// status once every object of it is gone.
int runApplication(QApplication& app, SingleInstance& instance)
{
    readDeploymentSettings();

    // Crash reporting first, before any other client: it sends the records of earlier
    // crashes, and records this process's own.
    const InfoDictionary& info = InfoDictionary::main();
    const auto crashReporting = std::make_shared<SentryClient>(
        constants_detail::requireString(info, QStringLiteral("SENTRY_DSN")),
        constants_detail::requireString(info, QStringLiteral("SENTRY_ENV")), QApplication::applicationVersion(),
        QDir(appDataDirectory()).filePath(QStringLiteral("crashes")));
    crashReporting->installCrashHandler();
    crashReporting->sendPendingCrashRecords();
    const ScopedInstall crashReportingInstall = CrashReportingClient::installShared(crashReporting);

    const std::unique_ptr<AuthManager> authManager = makeSignInState();
    // The server API asks the sign-in state for its bearer token until this function ends;
    // requests made after it (posted jobs main still runs) have no token.
    const auto tokenProvider =
        API::installAccessTokenProvider([manager = authManager.get()] { return manager->accessToken(); });
    // Documents are embedded by the local model, through the model pool.
    const ScopedInstall embedderInstall = Embedder::installShared(std::make_shared<LocalModelEmbedder>());
    // The edit tool outlines the element it changed with the overlay window.
    const ScopedInstall highlighterInstall = ElementHighlighter::install(&ElementHighlightOverlay::shared());

    // The readiness gate over the sign-in state and the accessibility permission.
    AccessibilityManager& accessibility = AccessibilityManager::shared();
    // Accessibility turned on while running (the onboarding's step) reaches our own windows too.
    followAccessibilityGrant(accessibility, &app);
    ConfigurationManager configuration({authManager.get(), "isAuthenticated"}, {&accessibility, "isGranted"},
                                       Preferences::shared(), Scheduler::system());

    // The dark look, before any window exists; menus name modifiers as the desktop does.
    style::applyDarkLook(app);
    app.installTranslator(new ModifierNamesTranslator(&app));

    // Installs come from the package manager; the updater keeps the 424 check wired, and a
    // check the user sees tells them to update there.
    UpdateNotice updateNotice;
    Updater::shared().setUpdateNotice([&updateNotice] { updateNotice.show(); });
    const auto forgetUpdateNotice = qScopeGuard([] { Updater::shared().setUpdateNotice({}); });
    Updater::shared().start();

    // Product analytics; the sign-in state tells it who the user is.
    const auto analytics = std::make_shared<PostHogClient>(analyticsApiKey(), QUrl(analyticsHost()), Preferences::shared(),
                                                           QApplication::applicationVersion());
    const ScopedInstall analyticsInstall = AnalyticsClient::installShared(analytics);

    // The long-lived services, in their order; each starts what it starts on creation.
    UIMonitor::shared();
    PauseController::shared();
    ScannerService::shared();
    ProcessingService::shared();
    UploadService::shared();
    embeddings::ModelPool::shared();

    // The global shortcuts: kept in the preferences, grabbed from the display. Without a
    // display grab (no X connection) the shortcuts are stored but never fire.
    std::unique_ptr<HotKeyGrabber> grabber;
    try {
        grabber = std::make_unique<XcbHotKeyGrabber>();
    } catch (const HotKeyError& error) {
        log::error("VextaroApp", QStringLiteral("No global shortcuts: %1").arg(error.localizedDescription()));
        grabber = std::make_unique<FakeHotKeyGrabber>();
    }
    GlobalShortcuts globalShortcuts(*grabber, Preferences::shared());
    GlobalShortcutRegistry shortcutRegistry(globalShortcuts, {ChatFeatureManager::floatingChatShortcut()});
    RegistryShortcutService shortcuts(shortcutRegistry);

    // What the onboarding and settings windows work with.
    ConfigurationReadinessGate readinessGate(configuration);
    DialogErrorAlerts errorAlerts;
    ManagerToolApprovals toolApprovals(FileDiscoveryRequestManager::shared(), ReadFileRequestManager::shared());
    DialogFolderChooser folderChooser;
    DocumentsServices documentsServices{DocumentLocationsManager::shared(),
                                        PauseController::shared(),
                                        ScannerService::shared(),
                                        ProcessingService::shared().queue(),
                                        DocumentDatabase::shared(),
                                        Scheduler::system(),
                                        Embedder::shared()};
    const OnboardingServices onboardingServices{readinessGate,    *authManager, accessibility,       Accessibility::shared(),
                                                shortcutRegistry, errorAlerts,  Scheduler::system(), shellLook()};
    const SettingsServices settingsServices{*authManager,
                                            PrivacyModeStore::shared(),
                                            AppDirectoriesStore::shared(),
                                            []() -> AppsDiscoveryService& { return AppsDiscoveryService::shared(); },
                                            toolApprovals,
                                            shortcutRegistry,
                                            folderChooser,
                                            [&documentsServices] { return &documentsServices; }};

    WindowRegistry& windows = WindowRegistry::shared();
    windows.registerWindow(QLatin1String(WindowRegistry::onboarding),
                           [&onboardingServices] { return new OnboardingWindow(onboardingServices); });
    windows.registerWindow(QLatin1String(WindowRegistry::settings),
                           [&settingsServices] { return new SettingsWindow(settingsServices); });
    // A sign-in page no browser opened: the user gets its address while the sign-in waits.
    WebAuthenticator::shared().setPageNotOpenedHandler(pageNotOpenedAlert(windows));
    const auto forgetPageNotOpened = qScopeGuard([] { WebAuthenticator::shared().setPageNotOpenedHandler({}); });

    // The chat: every conversation runs the client tools and sends the windows on screen.
    OnScreenWindows onScreenWindows;
    ChatEnvironment chatEnvironment;
    chatEnvironment.api = API::sharedClient();
    chatEnvironment.toolRunner = std::make_shared<ClientToolsRunner>();
    chatEnvironment.input.onScreenWindows = [&onScreenWindows](bool includeElements) {
        return onScreenWindows.collectOnScreenWindows(includeElements);
    };
    // The views of tool parts name applications through the discovery service: made with the
    // first part that asks, not at launch (as the settings do).
    const chatui::PartViewMaker toolPartViews = [](const chatui::MessagePart& part, QWidget* parent) {
        static const chatui::PartViewMaker maker = chatui::toolPartViewMaker(chatui::ToolViewEnvironment::sharedInstances());
        return maker(part, parent);
    };
    // The windowed chat's state outlives every chat feature: the feature is made anew each time
    // the application becomes ready.
    const std::shared_ptr<WindowedChat> windowedChat = WindowedChat::make(chatEnvironment);

    FeaturesManager features(configuration, AmbientFeaturesRegistry::shared(), shortcuts, [&] {
        const auto runningFeature = [&features]() -> ChatFeatureManager* { return AppChatFeature::current(features).get(); };
        chatui::FloatingChatEnvironment floating =
            chatui::FloatingChatEnvironment::standard(chatEnvironment, runningFeature);
        floating.partViewMakers = {toolPartViews, chatui::filePartViewMaker()};
        const auto screenUnderMouse = []() -> std::optional<QString> {
            if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
                return screen->name();
            return std::nullopt;
        };
        return std::make_unique<AppChatFeature>(std::make_shared<ChatFeatureManager>(
            std::make_shared<chatui::FloatingChatController>(std::move(floating)), windowedChat, screenUnderMouse));
    });

    // One windowed chat window for the whole run: it follows the controller's flag, so it
    // exists before anything can set the flag. "Make floating" does nothing while not ready.
    const QPointer<QWidget> windowedChatWindow = new chatui::WindowedChatWindow(
        windowedChat,
        [&features] {
            ChatFeature* chat = features.chat();
            if (chat)
                chat->makeFloating();
            return chat != nullptr;
        },
        Preferences::shared(), chatui::WindowedChatDetailViews::standard({toolPartViews}));
    windows.registerWindow(QLatin1String(WindowRegistry::windowedChat),
                           [windowedChatWindow]() -> QWidget* { return windowedChatWindow; });

    DocumentsPipelineStatus pipeline;
    ApplicationShell::Parts shellParts;
    shellParts.configuration = &configuration;
    shellParts.features = &features;
    shellParts.windows = &windows;
    shellParts.pipeline = &pipeline;
    shellParts.shortcuts = &shortcuts;
    shellParts.signInState = authManager.get();
    shellParts.accessibility = &accessibility;
    shellParts.preferences = &Preferences::shared();
    ApplicationShell shell(shellParts);
    QObject::connect(&instance, &SingleInstance::requested, &shell, &ApplicationShell::handleRequest);

    analytics->applicationLaunched();
    QObject::connect(&windows, &WindowRegistry::windowOpened, &app,
                     [analytics](const QString& identifier) { analytics->screen(identifier); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [analytics](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            analytics->applicationBecameActive();
        else if (state == Qt::ApplicationInactive)
            analytics->applicationWentToBackground();
    });
    // What is still queued gets two seconds at most.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [analytics, crashReporting] {
        analytics->flush(std::chrono::milliseconds(1000));
        crashReporting->flush(std::chrono::milliseconds(1000));
    });

    UnixSignalWatcher signals({SIGINT, SIGTERM});
    QObject::connect(&signals, &UnixSignalWatcher::received, &app, [](int signal) {
        log::info("VextaroApp", QStringLiteral("signal %1, quitting").arg(signal));
        QApplication::quit();
    });

    log::info("VextaroApp", QStringLiteral("running"));
    const int status = QApplication::exec();
    // Sign-in work still under way (a start-up renewal waiting on the keyring) resumes on this
    // thread: let it end while there is still an application for it to come back to.
    authManager->cancelWebAuth();
    authManager->settle(std::chrono::seconds(3));
    // The windows show the objects of this function: they go first.
    windows.destroyWindows();
    delete windowedChatWindow.data();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything starts: an OpenBLAS pin in the environment to older kernels than this
    // processor's (set for old OpenBLAS builds) would otherwise stay for the whole run.
    embeddings::restartWithoutNarrowerBlasPin(argv);

    if (const auto redirect = redirectArgument(argc, argv)) {
        // Handed to the running instance, whose sign-in waits for it; no second instance
        // starts. The URL carries a code, so it is never written out.
        QCoreApplication handoff(argc, argv);
        if (handOffRedirect(*redirect))
            return 0;
        log::warning("VextaroApp", QStringLiteral("No sign-in is waiting for this address."));
        return 1;
    }

    const QString request = instanceRequest(argc, argv);
    {
        // A later launch hands its request to the running instance and ends.
        QCoreApplication probe(argc, argv);
        if (SingleInstance::handOff(request))
            return 0;
        if (request == QLatin1String("quit"))
            return 0; // nothing runs that could quit
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vextaro"));
    QApplication::setApplicationVersion(QStringLiteral(VX_VERSION));
    QApplication::setDesktopFileName(QLatin1String(bundleIdentifier));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.listen()) {
        if (SingleInstance::handOffToStartingInstance(request))
            return 0; // another instance started at the same moment and took it
        log::warning("VextaroApp", QStringLiteral("Later launches cannot reach this instance."));
    }

    const int status = runApplication(app, instance);
    // Jobs the application's last objects posted as they went (the chat feature hides its
    // windows) run now, while the application exists: left queued, Qt would delete them in its
    // own teardown, under a lock that the windows they hold take again as they go.
    QCoreApplication::sendPostedEvents();
    return status;
}
