#pragma once

#include "onboarding/steps/OnboardingServices.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace vx {

class OnboardingRouter;
struct SignInAttempts;

// The first step: the product in four cards and the sign-in. Signed out it offers "Create an
// account" (the identity provider's sign-up form) and "Already have an account? Sign in";
// signed in, "Continue" and whom the user is signed in as. A successful sign-in moves on.
class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    WelcomeStep(OnboardingRouter& router, const OnboardingServices& services, QWidget* parent = nullptr);

    // A click of "Create an account" (with "screen_hint" "sign-up") or of "Sign in": starts a
    // web sign-in, or ends the one waiting in the browser and starts this one instead.
    void startSignIn(const QMap<QString, QString>& parameters);

private:
    void rebuildActions();

    QPointer<OnboardingRouter> router_;
    OnboardingServices services_;
    QWidget* actions_ = nullptr;
    QVBoxLayout* actionsHolder_;
    std::shared_ptr<SignInAttempts> attempts_;
};

} // namespace vx
