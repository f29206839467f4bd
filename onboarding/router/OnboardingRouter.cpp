#include "onboarding/router/OnboardingRouter.h"

#include "onboarding/ShellSeams.h"

namespace vx {

void markWalkthroughCompleted(ReadinessGate& gate)
{
    if (gate.walkthroughCompleted())
        return;
    gate.setWalkthroughCompleted(true);
}

OnboardingRouter::OnboardingRouter(QList<Step> steps, ReadinessGate& gate, QObject* parent)
    : QObject(parent)
    , allSteps_(std::move(steps))
    , gate_(gate)
{
    if (const auto first = currentStep())
        history_.append(*first);
}

void OnboardingRouter::setHistory(QList<StepId> history)
{
    if (history == history_)
        return;
    history_ = std::move(history);
    Q_EMIT historyChanged();
}

std::optional<OnboardingRouter::StepId> OnboardingRouter::currentStep() const
{
    if (!history_.isEmpty())
        return history_.last();
    if (!allSteps_.isEmpty())
        return allSteps_.first().id;
    return std::nullopt;
}

std::optional<qsizetype> OnboardingRouter::indexOf(StepId id) const
{
    for (qsizetype index = 0; index < allSteps_.size(); ++index) {
        if (allSteps_[index].id == id)
            return index;
    }
    return std::nullopt;
}

void OnboardingRouter::goToNextStep()
{
    const auto current = currentStep();
    if (!current)
        return;
    const auto index = indexOf(*current);
    if (!index || *index + 1 >= allSteps_.size())
        return;
    history_.append(allSteps_[*index + 1].id);
    Q_EMIT historyChanged();
}

void OnboardingRouter::goBack()
{
    if (!canGoBack())
        return;
    history_.removeLast();
    Q_EMIT historyChanged();
}

double OnboardingRouter::progress() const
{
    const auto current = currentStep();
    if (!current)
        return 0;
    const auto index = indexOf(*current);
    if (!index)
        return 0;
    const auto count = allSteps_.size();
    if (count < 2)
        return 1.0;
    return double(*index) / double(count - 1);
}

void OnboardingRouter::markWalkthroughCompleted()
{
    vx::markWalkthroughCompleted(gate_);
}

} // namespace vx
