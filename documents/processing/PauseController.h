#pragma once

#include "core/notifications/NotificationCenter.h"

#include <QObject>

namespace vx {

class PowerStateMonitor;

// Whether document indexing may run: not while the user paused it, and not on battery unless
// the user resumed anyway (until the next change of power source). Every change is announced
// with "documents.pauseStateChanged", also one that changes no value. Observable; GUI thread.
class PauseController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isManuallyPaused READ isManuallyPaused NOTIFY isManuallyPausedChanged)
    Q_PROPERTY(bool shouldSavePower READ shouldSavePower NOTIFY shouldSavePowerChanged)
    Q_PROPERTY(bool powerSavingBypassed READ powerSavingBypassed NOTIFY powerSavingBypassedChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
public:
    // Made on first use with the shared power monitor (the application makes it first).
    static PauseController& shared();

    // Reads the power state, then posts its first state.
    explicit PauseController(PowerStateMonitor& power, NotificationCenter& notifications = NotificationCenter::shared(),
                             QObject* parent = nullptr);

    bool isManuallyPaused() const { return isManuallyPaused_; }
    bool shouldSavePower() const { return shouldSavePower_; }
    bool powerSavingBypassed() const { return powerSavingBypassed_; }
    bool isPaused() const { return isManuallyPaused_ || (shouldSavePower_ && !powerSavingBypassed_); }

    void pause();
    // Also lets indexing run on battery until the power source changes.
    void resume();

Q_SIGNALS:
    void isManuallyPausedChanged(bool value);
    void shouldSavePowerChanged(bool value);
    void powerSavingBypassedChanged(bool value);
    void isPausedChanged(bool value);

private:
    void handlePowerStateChange();
    void postStateChanged();
    // Assigns the three stored values, telling observers of each real change.
    void assign(bool isManuallyPaused, bool shouldSavePower, bool powerSavingBypassed);

    PowerStateMonitor& power_;
    NotificationCenter& notifications_;
    bool isManuallyPaused_ = false;
    bool shouldSavePower_ = false;
    bool powerSavingBypassed_ = false;
};

} // namespace vx
