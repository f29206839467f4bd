#include "documents/processing/PauseController.h"

#include "documents/pipeline/PipelineNotifications.h"
#include "platform/power/PowerStateMonitor.h"

namespace vx {

namespace keys = documentNotifications::keys;

PauseController& PauseController::shared()
{
    static auto* controller = new PauseController(PowerStateMonitor::shared());
    return *controller;
}

PauseController::PauseController(PowerStateMonitor& power, NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , power_(power)
    , notifications_(notifications)
    , shouldSavePower_(!power.isPluggedIn())
{
    // The monitor tells only of real changes, after it stored the new value.
    connect(&power_, &PowerStateMonitor::isPluggedInChanged, this, &PauseController::handlePowerStateChange);
    postStateChanged();
}

void PauseController::pause()
{
    assign(true, shouldSavePower_, powerSavingBypassed_);
    postStateChanged();
}

void PauseController::resume()
{
    assign(false, shouldSavePower_, true);
    postStateChanged();
}

void PauseController::handlePowerStateChange()
{
    // A new power source ends the bypass, whichever way it went.
    assign(isManuallyPaused_, !power_.isPluggedIn(), false);
    postStateChanged();
}

void PauseController::assign(bool isManuallyPaused, bool shouldSavePower, bool powerSavingBypassed)
{
    const bool wasPaused = isPaused();
    const bool manualChanged = std::exchange(isManuallyPaused_, isManuallyPaused) != isManuallyPaused;
    const bool powerChanged = std::exchange(shouldSavePower_, shouldSavePower) != shouldSavePower;
    const bool bypassChanged = std::exchange(powerSavingBypassed_, powerSavingBypassed) != powerSavingBypassed;
    if (manualChanged)
        Q_EMIT isManuallyPausedChanged(isManuallyPaused_);
    if (powerChanged)
        Q_EMIT shouldSavePowerChanged(shouldSavePower_);
    if (bypassChanged)
        Q_EMIT powerSavingBypassedChanged(powerSavingBypassed_);
    if (isPaused() != wasPaused)
        Q_EMIT isPausedChanged(isPaused());
}

void PauseController::postStateChanged()
{
    notifications_.post(documentNotifications::pauseStateChanged, {{keys::isManuallyPaused, isManuallyPaused_},
                                                                   {keys::shouldSavePower, shouldSavePower_},
                                                                   {keys::powerSavingBypassed, powerSavingBypassed_},
                                                                   {keys::isPaused, isPaused()}});
}

} // namespace vx
