#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vx {

class CrashReportingClient;

// A failure of the update framework, as its delegate is told of it.
struct UpdateError {
    QString domain;
    qint64 code = 0;
    QString description;
};

// Answers the update framework's questions and reports its failures to crash reporting.
class UpdaterDelegate {
public:
    // The framework's own error domain and its code for "no update found".
    static constexpr char frameworkErrorDomain[] = "com.vextaro.Vextaro.updates";
    static constexpr qint64 noUpdateFoundCode = 1001;

    explicit UpdaterDelegate(std::function<std::shared_ptr<CrashReportingClient>()> crashReporting);

    bool shouldRelaunchApplication() const { return true; }
    // The framework offers a way to relaunch later; it is never kept.
    bool shouldPostponeRelaunch(const std::function<void()>& relaunchLater) const
    {
        (void)relaunchLater;
        return false;
    }
    // Reported unless it is the framework's own no-update-found error.
    void didNotFindUpdate(const UpdateError& error) const;
    void didFailToDownloadUpdate(const UpdateError& error) const;
    void didAbortUpdate(const UpdateError& error) const;

private:
    void report(const UpdateError& error) const;
    std::function<std::shared_ptr<CrashReportingClient>()> crashReporting_;
};

// The update framework's controller as the updater drives it.
class UpdateController {
public:
    virtual ~UpdateController() = default;

    // Starts the framework's updater with this delegate (kept for the controller's life).
    virtual void startUpdater(UpdaterDelegate& delegate) = 0;
    // The quiet check, with no user interface unless an update is found.
    virtual void checkForUpdatesInBackground() = 0;
    // The check the user sees.
    virtual void checkForUpdates() = 0;
    // Whether the framework installs new versions itself (else something outside does).
    virtual bool installsUpdates() const { return true; }
};

// On Linux the package manager or a source build installs new versions, so nothing is
// checked: every check ends as "no update found" in the framework's own domain.
class PackageManagedUpdateController final : public UpdateController {
public:
    void startUpdater(UpdaterDelegate& delegate) override { delegate_ = &delegate; }
    void checkForUpdatesInBackground() override { endCheck(); }
    void checkForUpdates() override { endCheck(); }
    bool installsUpdates() const override { return false; }

private:
    void endCheck();
    UpdaterDelegate* delegate_ = nullptr;
};

// The application's one handle on the update framework.
class Updater {
public:
    using ControllerFactory = std::function<std::unique_ptr<UpdateController>()>;

    explicit Updater(ControllerFactory makeController,
                     std::function<std::shared_ptr<CrashReportingClient>()> crashReporting);
    ~Updater();

    static Updater& shared();

    // Makes the controller, starts its updater with the delegate, asks for a background
    // check, and has every answer with status 424 start a user-visible check.
    void start();
    // The user-visible check; nothing before start().
    void checkForUpdates();
    // How the user is told, at a check they see, that this version must be updated from outside
    // (the package manager) when the framework installs nothing itself: a window of the
    // application's. Nothing is shown without one.
    void setUpdateNotice(std::function<void()> notice) { updateNotice_ = std::move(notice); }

    UpdateController* controller() const { return controller_.get(); }
    const UpdaterDelegate& delegate() const { return delegate_; }

private:
    ControllerFactory makeController_;
    UpdaterDelegate delegate_;
    std::unique_ptr<UpdateController> controller_;
    std::function<void()> updateNotice_;
};

} // namespace vx
