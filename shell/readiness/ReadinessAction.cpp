#include "shell/readiness/ReadinessAction.h"

#include "core/runtime/Scheduler.h"
#include "shell/readiness/ConfigurationManager.h"

#include <QPointer>

#include <algorithm>

namespace vx {

ReadinessAction::ReadinessAction(ConfigurationManager& configuration, Hooks hooks, std::vector<LaunchCondition> conditions,
                                 Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , configuration_(configuration)
    , hooks_(std::move(hooks))
    , conditions_(std::move(conditions))
{
    connect(&configuration_, &ConfigurationManager::isReadyChanged, this, [this](bool ready) {
        if (launched_)
            run(ready);
    });
    for (const LaunchCondition& condition : conditions_) {
        if (condition.object && condition.signal)
            connect(condition.object, condition.signal, this, SLOT(conditionChanged()), Qt::QueuedConnection);
    }
    const QPointer<ReadinessAction> weak(this);
    deadline_ = scheduler.schedule(launchWait, [weak] {
        if (weak)
            weak->runLaunch();
    });
    conditionChanged();
}

ReadinessAction::~ReadinessAction() = default;

void ReadinessAction::conditionChanged()
{
    if (launched_)
        return;
    const bool allMet = std::all_of(conditions_.begin(), conditions_.end(),
                                    [](const LaunchCondition& condition) { return !condition.isMet || condition.isMet(); });
    if (allMet)
        runLaunch();
}

void ReadinessAction::runLaunch()
{
    if (launched_)
        return;
    launched_ = true;
    deadline_.cancel();
    run(configuration_.isReady());
}

void ReadinessAction::run(bool isReady)
{
    if (hooks_.closeAllWindows)
        hooks_.closeAllWindows();
    if (!isReady && hooks_.openOnboarding)
        hooks_.openOnboarding();
    Q_EMIT ran(isReady);
}

} // namespace vx
