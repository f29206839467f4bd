#include "shell/updater/Updater.h"

#include "api/client/Api.h"
#include "core/telemetry/TelemetryClients.h"

namespace vx {

UpdaterDelegate::UpdaterDelegate(std::function<std::shared_ptr<CrashReportingClient>()> crashReporting)
    : crashReporting_(std::move(crashReporting))
{
}

void UpdaterDelegate::didNotFindUpdate(const UpdateError& error) const
{
    if (error.domain == QLatin1String(frameworkErrorDomain) && error.code == noUpdateFoundCode)
        return;
    report(error);
}

void UpdaterDelegate::didFailToDownloadUpdate(const UpdateError& error) const
{
    report(error);
}

void UpdaterDelegate::didAbortUpdate(const UpdateError& error) const
{
    report(error);
}

void UpdaterDelegate::report(const UpdateError& error) const
{
    if (!crashReporting_)
        return;
    if (const auto client = crashReporting_())
        client->captureError({error.domain, error.code, error.description});
}

void PackageManagedUpdateController::endCheck()
{
    if (delegate_)
        delegate_->didNotFindUpdate({QLatin1String(UpdaterDelegate::frameworkErrorDomain),
                                     UpdaterDelegate::noUpdateFoundCode, QStringLiteral("No update found.")});
}

Updater::Updater(ControllerFactory makeController, std::function<std::shared_ptr<CrashReportingClient>()> crashReporting)
    : makeController_(std::move(makeController))
    , delegate_(std::move(crashReporting))
{
}

Updater::~Updater() = default;

Updater& Updater::shared()
{
    static auto* updater = new Updater([] { return std::make_unique<PackageManagedUpdateController>(); },
                                       [] { return CrashReportingClient::shared(); });
    return *updater;
}

void Updater::start()
{
    controller_ = makeController_();
    controller_->startUpdater(delegate_);
    controller_->checkForUpdatesInBackground();
    API::installUpdateCheck([this] { checkForUpdates(); });
}

void Updater::checkForUpdates()
{
    if (!controller_)
        return;
    controller_->checkForUpdates();
    if (!controller_->installsUpdates() && updateNotice_)
        updateNotice_();
}

} // namespace vx
