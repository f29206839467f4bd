#pragma once

#include "core/runtime/Timer.h"

#include <QObject>

#include <functional>
#include <vector>

namespace vx {

class ConfigurationManager;

// What happens to the windows when readiness changes: every window is closed, and while the
// application is not ready the onboarding window opens. It runs once at launch and then at
// every change of the value.
//
// The launch run waits until the sign-in state has read the keyring and the permission
// monitor has given its first answer (each a `LaunchCondition`), but at most `launchWait`: a
// signed-in user with access granted never sees the onboarding window flash.
class ReadinessAction : public QObject {
    Q_OBJECT
public:
    static constexpr Milliseconds launchWait{5000};

    // A condition the launch run waits for: `isMet` is read now and again on the turn after
    // each `signal` of `object` (after the readiness mirrors have copied what changed).
    struct LaunchCondition {
        QObject* object = nullptr;
        const char* signal = nullptr; // SIGNAL(...) form
        std::function<bool()> isMet;
    };

    struct Hooks {
        std::function<void()> closeAllWindows;
        // Activates the application and opens the onboarding window.
        std::function<void()> openOnboarding;
    };

    ReadinessAction(ConfigurationManager& configuration, Hooks hooks, std::vector<LaunchCondition> conditions,
                    Scheduler& scheduler = systemScheduler(), QObject* parent = nullptr);
    ~ReadinessAction() override;

    // True once the launch run has happened.
    bool hasLaunched() const { return launched_; }

Q_SIGNALS:
    // After each run, with the value it acted on.
    void ran(bool isReady);

private Q_SLOTS:
    void conditionChanged();

private:
    void runLaunch();
    void run(bool isReady);

    ConfigurationManager& configuration_;
    Hooks hooks_;
    std::vector<LaunchCondition> conditions_;
    ScopedTimer deadline_;
    bool launched_ = false;
};

} // namespace vx
