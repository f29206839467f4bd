#include "onboarding/window/OnboardingWindow.h"

#include "onboarding/kit/OnboardingKit.h"
#include "onboarding/steps/AccessibilityStep.h"
#include "onboarding/steps/CompleteStep.h"
#include "onboarding/steps/WelcomeStep.h"
#include "ui/style/Styles.h"
#include "ui/windows/WindowPlacement.h"

#include <QPalette>

namespace vx {

OnboardingRootView::OnboardingRootView(OnboardingRouter* router, const OnboardingServices& services, QWidget* parent)
    : QWidget(parent)
    , router_(router)
    , services_(services)
{
    router_->setParent(this);
    progress_ = new OnboardingProgressBar(router_->progress(), this);
    connect(router_, &OnboardingRouter::historyChanged, this, [this] {
        showCurrentStep();
        progress_->setProgress(router_->progress());
    });
    showCurrentStep();
}

void OnboardingRootView::showCurrentStep()
{
    const auto current = router_->currentStep();
    if (current == shown_ && step_)
        return;
    shown_ = current;
    if (step_) {
        // The old view may be the one whose button moved the router: let its handler end.
        step_->hide();
        step_->deleteLater();
    }
    step_ = nullptr;
    if (!current)
        return;
    switch (*current) {
    case OnboardingRouter::StepId::welcome:
        step_ = new WelcomeStep(*router_, services_, this);
        break;
    case OnboardingRouter::StepId::accessibility:
        step_ = new AccessibilityStep(*router_, services_, this);
        break;
    case OnboardingRouter::StepId::complete:
        step_ = new CompleteStep(*router_, services_, this);
        break;
    }
    step_->setFixedSize(900, 800);
    step_->move((width() - 900) / 2, (height() - 800) / 2);
    step_->show();
    progress_->raise();
}

void OnboardingRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (step_)
        step_->move((width() - 900) / 2, (height() - 800) / 2);
    progress_->setGeometry(0, height() - 4, width(), 4);
}

OnboardingWindow::OnboardingWindow(const OnboardingServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , services_(services)
{
    setObjectName(QString::fromLatin1(identifier));
    setWindowTitle(tr("Vextaro \u2013 Onboarding"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(900, 800);
    setPalette(style::darkPalette());
    setAutoFillBackground(true);
    placeOnScreenUnderPointer(this);
    rebuild();
    connect(&services_.gate, &ReadinessGate::isReadyChanged, this, &OnboardingWindow::rebuild);
}

void OnboardingWindow::rebuild()
{
    if (root_) {
        root_->hide();
        root_->deleteLater();
    }
    QList<OnboardingRouter::Step> steps;
    for (auto id : OnboardingRouter::allStepIds())
        steps.append({id});
    root_ = new OnboardingRootView(new OnboardingRouter(steps, services_.gate), services_, this);
    root_->setGeometry(rect());
    root_->show();
}

} // namespace vx
