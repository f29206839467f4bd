#pragma once

#include "onboarding/router/OnboardingRouter.h"
#include "onboarding/steps/OnboardingServices.h"

#include <QPointer>
#include <QWidget>

namespace vx {

class OnboardingProgressBar;

// The walkthrough's content: the view of the router's current step over the whole area,
// made afresh at every change of step, and the progress bar along the bottom edge.
class OnboardingRootView : public QWidget {
    Q_OBJECT
public:
    OnboardingRootView(OnboardingRouter* router, const OnboardingServices& services, QWidget* parent = nullptr);

    OnboardingRouter& router() const { return *router_; }
    QWidget* stepView() const { return step_; }
    OnboardingProgressBar* progressBar() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrentStep();

    OnboardingRouter* router_;
    OnboardingServices services_;
    std::optional<OnboardingRouter::StepId> shown_;
    QPointer<QWidget> step_;
    OnboardingProgressBar* progress_;
};

// The onboarding window "onboarding": "Vextaro – Onboarding", 900 × 800 and not resizable,
// centred on the screen under the pointer when shown, dark. Its content, with a new router at
// the first step, is made when the window is made and again whenever readiness changes. It
// frees itself when closed.
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr char identifier[] = "onboarding";

    explicit OnboardingWindow(const OnboardingServices& services, QWidget* parent = nullptr);

    OnboardingRootView* rootView() const { return root_; }

private:
    void rebuild();

    OnboardingServices services_;
    QPointer<OnboardingRootView> root_;
};

} // namespace vx
