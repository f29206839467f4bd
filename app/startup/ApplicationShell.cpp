#include "app/startup/ApplicationShell.h"

#include "app/tray/TrayMenu.h"
#include "core/preferences/Preferences.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "shell/features/FeaturesManager.h"
#include "shell/readiness/ConfigurationManager.h"
#include "shell/readiness/ReadinessAction.h"
#include "ui/style/Styles.h"
#include "ui/windows/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace vx {
namespace {

constexpr int trayIconSize = 22;

// Qt docks its tray icon into an XEmbed tray host as a top-level widget of its own; closing it
// leaves the host an empty socket.
bool isTrayIconWindow(const QWidget* widget)
{
    return widget->inherits("QSystemTrayIconSys");
}

bool isLoaded(QObject* object)
{
    return !object || object->property("isLoaded").toBool();
}

} // namespace

ApplicationShell::ApplicationShell(Parts parts, QObject* parent) : QObject(parent), parts_(parts)
{
    ConfigurationManager& configuration = *parts_.configuration;

    if (!parts_.trayAvailable)
        parts_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (parts_.useTray && !parts_.trayAvailable())
        log::warning("VextaroApp", QStringLiteral("No system tray is available: the menu cannot be shown. "
                                                  "Start the application again from its desktop entry to reach it."));
    trayMenu_ = std::make_unique<TrayMenu>(*parts_.features, *parts_.pipeline, *parts_.shortcuts,
                                           TrayMenu::Actions{[this] { openSettings(); }, [this] { requestQuit(); }});
    if (parts_.useTray) {
        trayIcon_ = new QSystemTrayIcon(this);
        trayIcon_->setToolTip(tr("Vextaro"));
        trayIcon_->setContextMenu(trayMenu_->menu());
        connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && trayWanted())
                trayMenu_->menu()->popup(QCursor::pos());
        });
    }
    connect(&configuration, &ConfigurationManager::isReadyChanged, this, &ApplicationShell::updateTray);
    connect(parts_.features, &FeaturesManager::ambientChanged, this, [this] {
        if (AmbientFeaturesManager* ambient = parts_.features->ambient())
            connect(ambient, &AmbientFeaturesManager::isPausedChanged, this, &ApplicationShell::updateTray);
        updateTray();
    });
    if (AmbientFeaturesManager* ambient = parts_.features->ambient())
        connect(ambient, &AmbientFeaturesManager::isPausedChanged, this, &ApplicationShell::updateTray);
    updateTray();

    std::vector<ReadinessAction::LaunchCondition> conditions;
    if (QObject* signIn = parts_.signInState)
        conditions.push_back({signIn, SIGNAL(isLoadedChanged(bool)), [signIn] { return isLoaded(signIn); }});
    if (QObject* accessibility = parts_.accessibility)
        conditions.push_back(
            {accessibility, SIGNAL(isLoadedChanged(bool)), [accessibility] { return isLoaded(accessibility); }});
    readinessAction_ = std::make_unique<ReadinessAction>(
        configuration, ReadinessAction::Hooks{[this] { closeAllWindows(); }, [this] { openOnboarding(); }},
        std::move(conditions));

    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &ApplicationShell::commitData, Qt::DirectConnection);
}

ApplicationShell::~ApplicationShell()
{
    qApp->removeEventFilter(this);
    if (trayIcon_)
        trayIcon_->setContextMenu(nullptr);
}

bool ApplicationShell::trayWanted() const
{
    return parts_.configuration->isReady();
}

void ApplicationShell::updateTray()
{
    if (!trayIcon_)
        return;
    const AmbientFeaturesManager* ambient = parts_.features->ambient();
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    const qreal ratio = qApp->devicePixelRatio();
    const QImage image = ambient && ambient->isPaused() ? style::pausedLogomarkTemplateImage(trayIconSize, text, ratio)
                                                        : style::logomarkTemplateImage(trayIconSize, text, ratio);
    trayIcon_->setIcon(QIcon(QPixmap::fromImage(image)));
    trayIcon_->setVisible(trayWanted());
    if (trayWanted())
        scheduleNoTrayNotice();
}

void ApplicationShell::scheduleNoTrayNotice()
{
    if (noTrayNoticeScheduled_ || (parts_.preferences && parts_.preferences->boolean(QLatin1String(noTrayNoticeShownKey))))
        return;
    noTrayNoticeScheduled_ = true;
    Scheduler& scheduler = parts_.scheduler ? *parts_.scheduler : Scheduler::system();
    QPointer<ApplicationShell> self(this);
    scheduler.schedule(std::chrono::milliseconds(noTrayGraceMs), [self] {
        if (self && self->trayWanted() && !self->parts_.trayAvailable())
            self->showNoTrayNotice();
    });
}

// Without a tray host the menu has nowhere to show: say once how to reach everything else.
void ApplicationShell::showNoTrayNotice()
{
    if (parts_.preferences)
        parts_.preferences->set(QLatin1String(noTrayNoticeShownKey), true);
    QString chat = tr("your chat shortcut");
    if (const auto shortcut = parts_.shortcuts->shortcut(QLatin1String(FeaturesManager::floatingChatShortcut)))
        chat = shortcut->description;
    auto* notice = new QMessageBox(QMessageBox::Information, tr("Vextaro"), tr("Vextaro is running"), QMessageBox::Ok);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setTextFormat(Qt::PlainText);
    notice->setInformativeText(tr("Your desktop shows no system tray, so Vextaro has no icon to open its menu from.\n\n"
                                  "Open the chat with %1 in any application. \"All chats\", \"Settings\" and \"Quit\" are "
                                  "in the Vextaro entry of your applications menu (right-click it), or run "
                                  "vextaro --all-chats, vextaro --settings or vextaro --quit.")
                                   .arg(chat));
    notice->setWindowModality(Qt::NonModal);
    noTrayNotice_ = notice;
    WindowRegistry::activateApplication();
    notice->show();
}

bool ApplicationShell::hasVisibleWindows() const
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !qobject_cast<QMenu*>(widget) && widget != quitAlert_
            && !isTrayIconWindow(widget))
            return true;
    }
    return false;
}

void ApplicationShell::closeAllWindows()
{
    closingWindows_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<QMenu*>(widget) && widget != quitAlert_ && !isTrayIconWindow(widget))
            widget->close(); // a window that refuses stays open
    }
    closingWindows_ = false;
}

void ApplicationShell::openOnboarding()
{
    parts_.windows->openWindow(QLatin1String(WindowRegistry::onboarding));
}

void ApplicationShell::openSettings()
{
    WindowRegistry::activateApplication();
    parts_.windows->openWindow(QLatin1String(WindowRegistry::settings));
}

bool ApplicationShell::confirmQuit()
{
    if (quitAlert_) {
        quitAlert_->raise();
        quitAlert_->activateWindow();
        return false;
    }
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(tr("Vextaro"));
    alert.setText(tr("Are you sure you want to quit?"));
    alert.setInformativeText(tr("Vextaro will stop working across your apps. Tip: try pausing instead."));
    QPushButton* quit = alert.addButton(tr("Quit"), QMessageBox::AcceptRole);
    alert.addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(quit);
    quitAlert_ = &alert;
    alert.raise();
    alert.activateWindow();
    alert.exec();
    quitAlert_ = nullptr;
    return alert.clickedButton() == quit;
}

void ApplicationShell::requestQuit()
{
    if (!confirmQuit())
        return;
    Q_EMIT quitting();
    QApplication::quit();
}

void ApplicationShell::handleRequest(const QString& request)
{
    if (request == QLatin1String("reopen")) {
        if (hasVisibleWindows())
            return;
        if (ChatFeature* chat = parts_.features->chat())
            chat->presentWindowedChat();
        else if (!parts_.configuration->isReady())
            openOnboarding(); // without a tray icon this is the only way back in
        return;
    }
    if (request == QLatin1String("quit")) {
        requestQuit();
        return;
    }
    if (request == QLatin1String("settings")) {
        openSettings();
        return;
    }
    ChatFeature* chat = parts_.features->chat();
    if (!chat) {
        if (!parts_.configuration->isReady())
            openOnboarding();
        return;
    }
    if (request == QLatin1String("chat"))
        chat->showFloatingChat();
    else if (request == QLatin1String("all-chats"))
        chat->presentWindowedChat();
}

bool ApplicationShell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Q && key->modifiers() == Qt::ControlModifier && !quitAlert_ && watched->isWindowType()) {
            QTimer::singleShot(0, this, &ApplicationShell::requestQuit);
            return true;
        }
    }
    if (event->type() == QEvent::Close && event->spontaneous() && !closingWindows_ && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only a window the user closed counts; decide once the close has taken effect.
        if (widget->isWindow() && widget != quitAlert_)
            QTimer::singleShot(0, this, &ApplicationShell::lastWindowMayHaveClosed);
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationShell::lastWindowMayHaveClosed()
{
    if (hasVisibleWindows() || parts_.configuration->isReady() || quitAlert_)
        return;
    if (confirmQuit()) {
        Q_EMIT quitting();
        QApplication::quit();
        return;
    }
    // Not ready means no tray icon: keep a way into the application.
    if (!parts_.configuration->isReady() && !hasVisibleWindows())
        openOnboarding();
}

void ApplicationShell::commitData(QSessionManager& manager)
{
    if (!manager.allowsInteraction())
        return;
    const bool quit = confirmQuit();
    manager.release();
    if (!quit)
        manager.cancel();
}

} // namespace vx
