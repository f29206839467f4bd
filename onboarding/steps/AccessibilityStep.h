#pragma once

#include "core/runtime/Timer.h"
#include "onboarding/steps/OnboardingServices.h"

#include <QPointer>
#include <QWidget>

namespace vx {

class OnboardingDetailSheet;
class OnboardingRouter;

// The step that gets the accessibility permission. It explains why the permission is
// needed, asks the desktop to turn accessibility on, and checks the permission again when
// it comes on screen, every 2 seconds while it is shown, whenever its window is activated,
// deactivated or minimised, and on "Check Again". Granted, it offers "Continue".
class AccessibilityStep : public QWidget {
    Q_OBJECT
public:
    AccessibilityStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent = nullptr);
    ~AccessibilityStep() override;

    // Asks for trust without prompting and publishes the answer.
    void checkPermission();
    // Asks for trust with the prompt, then schedules the delayed re-checks.
    void enableAccessibility();
    bool isTimerRunning() const { return timer_.isActive(); }
    OnboardingDetailSheet* instructions() const;
    void toggleInstructions();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void startPermissionCheckTimer();
    void stopPermissionCheckTimer();

    QPointer<OnboardingRouter> router_;
    OnboardingServices services_;
    ScopedTimer timer_;
    QWidget* content_ = nullptr;
    QPointer<OnboardingDetailSheet> sheet_;
    QPointer<QWidget> watchedWindow_;
};

} // namespace vx
