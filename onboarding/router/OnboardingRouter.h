#pragma once

#include <QList>
#include <QObject>

#include <optional>

namespace vx {

class ReadinessGate;

// Sets "walkthrough_completed" through the gate unless it is set already, in which case
// nobody is notified again. Needs no router: the completion step's key-up handler, which
// may outlive every router, calls it directly.
void markWalkthroughCompleted(ReadinessGate& gate);

// Where the walkthrough stands: its fixed steps and the path taken through them, whose last
// entry is the step on screen. On the GUI thread.
class OnboardingRouter : public QObject {
    Q_OBJECT
public:
    enum class StepId { welcome, accessibility, complete };
    struct Step {
        StepId id;
    };
    static QList<StepId> allStepIds() { return {StepId::welcome, StepId::accessibility, StepId::complete}; }

    OnboardingRouter(QList<Step> steps, ReadinessGate& gate, QObject* parent = nullptr);

    const QList<Step>& allSteps() const { return allSteps_; }
    const QList<StepId>& history() const { return history_; }
    // Notifies only when the list differs.
    void setHistory(QList<StepId> history);

    std::optional<StepId> currentStep() const;
    // Appends the step after the current one in `allSteps`; nothing past the last.
    void goToNextStep();
    bool canGoBack() const { return history_.size() >= 2; }
    void goBack();
    // 0 at the first step, 1 at the last (1 with fewer than two steps).
    double progress() const;
    void markWalkthroughCompleted();

Q_SIGNALS:
    void historyChanged();

private:
    std::optional<qsizetype> indexOf(StepId id) const;

    const QList<Step> allSteps_;
    QList<StepId> history_;
    ReadinessGate& gate_;
};

} // namespace vx
