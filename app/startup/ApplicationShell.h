#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include <QMessageBox>
class QSessionManager;
class QSystemTrayIcon;

namespace vx {

class ConfigurationManager;
class FeaturesManager;
class PipelineStatus;
class Preferences;
class Scheduler;
class ReadinessAction;
class ShortcutService;
class TrayMenu;
class WindowRegistry;

// What the application does as a whole: closes the windows and opens onboarding as readiness
// changes, keeps the tray icon while ready, asks before quitting, and answers later launches
// and the desktop entry's actions. Lives on the GUI thread.
class ApplicationShell : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ConfigurationManager* configuration = nullptr;
        FeaturesManager* features = nullptr;
        WindowRegistry* windows = nullptr;
        PipelineStatus* pipeline = nullptr;
        ShortcutService* shortcuts = nullptr;
        // The readiness action's launch run waits for these (see ReadinessAction).
        QObject* signInState = nullptr;
        QObject* accessibility = nullptr;
        // Whether a tray should be made at all (tests without a tray host pass false).
        bool useTray = true;
        // Where the no-tray notice remembers it was shown; none: it is shown each time.
        Preferences* preferences = nullptr;
        Scheduler* scheduler = nullptr; // the system's when empty
        // Whether a tray host runs; Qt's answer when empty.
        std::function<bool()> trayAvailable;
    };

    // The preference that remembers the no-tray notice was shown.
    static constexpr char noTrayNoticeShownKey[] = "ApplicationShell.NoTrayNoticeShown";
    // How long after becoming ready a tray host may still appear (a desktop's panel starting
    // after the application) before the user is told there is none.
    static constexpr int noTrayGraceMs = 5000;

    explicit ApplicationShell(Parts parts, QObject* parent = nullptr);
    ~ApplicationShell() override;

    // The quit confirmation: true when the user chose "Quit". A request while the alert is
    // open raises it and answers false.
    bool confirmQuit();
    // Confirms, then quits the event loop.
    void requestQuit();
    // A later launch ("reopen") or a desktop-entry action.
    void handleRequest(const QString& request);
    // Activates the application and opens the settings window.
    void openSettings();

    TrayMenu* trayMenu() const { return trayMenu_.get(); }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    // Whether the tray icon should be on screen now (ready), whether or not a tray exists.
    bool trayWanted() const;
    ReadinessAction* readinessAction() const { return readinessAction_.get(); }
    QMessageBox* quitAlert() const { return quitAlert_; }
    // The one-time notice that the desktop shows no tray, while it is open.
    QMessageBox* noTrayNotice() const { return noTrayNotice_; }

Q_SIGNALS:
    // The user confirmed quitting; the event loop is asked to end.
    void quitting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeAllWindows();
    void openOnboarding();
    void updateTray();
    void lastWindowMayHaveClosed();
    void commitData(QSessionManager& manager);
    bool hasVisibleWindows() const;
    void scheduleNoTrayNotice();
    void showNoTrayNotice();

    Parts parts_;
    std::unique_ptr<ReadinessAction> readinessAction_;
    std::unique_ptr<TrayMenu> trayMenu_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QPointer<QMessageBox> quitAlert_;
    QPointer<QMessageBox> noTrayNotice_;
    bool noTrayNoticeScheduled_ = false;
    bool closingWindows_ = false;
};

} // namespace vx
