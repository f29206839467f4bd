#include "shell/features/FeaturesManager.h"

#include "core/features/AmbientFeature.h"
#include "core/features/AmbientFeaturesRegistry.h"
#include "core/runtime/Scheduler.h"
#include "shell/readiness/ConfigurationManager.h"

#include <chrono>
#include <cmath>

namespace vx {

AmbientFeaturesManager::AmbientFeaturesManager(AmbientFeaturesRegistry& registry, Scheduler& scheduler, bool isPaused,
                                               QObject* parent)
    : QObject(parent)
    , registry_(registry)
    , scheduler_(scheduler)
    , isPaused_(isPaused)
{
}

AmbientFeaturesManager::~AmbientFeaturesManager() = default;

std::optional<TimePoint> AmbientFeaturesManager::resumeAt() const
{
    if (!resumeTimer_.isActive())
        return std::nullopt;
    return resumeTimer_.fireTime();
}

void AmbientFeaturesManager::dropTimer()
{
    if (!resumeTimer_.isActive())
        return;
    resumeTimer_ = ScopedTimer();
    Q_EMIT resumeTimerChanged();
}

void AmbientFeaturesManager::pause(std::optional<double> seconds)
{
    dropTimer();
    if (seconds && *seconds > 0) {
        const auto delay = Milliseconds(static_cast<qint64>(std::ceil(*seconds * 1000.0)));
        const QPointer<AmbientFeaturesManager> weak(this);
        resumeTimer_ = scheduler_.schedule(delay, [weak] {
            // Resumed on a later turn, like any other change of the pause.
            if (weak)
                QMetaObject::invokeMethod(
                    weak,
                    [weak] {
                        if (weak)
                            weak->resume();
                    },
                    Qt::QueuedConnection);
        });
        Q_EMIT resumeTimerChanged();
    }
    for (AmbientFeature* feature : registry_.features())
        feature->stop();
    setIsPaused(true);
}

void AmbientFeaturesManager::resume()
{
    dropTimer();
    for (AmbientFeature* feature : registry_.features())
        feature->start();
    setIsPaused(false);
}

void AmbientFeaturesManager::setIsPaused(bool paused)
{
    if (paused == isPaused_)
        return;
    isPaused_ = paused;
    Q_EMIT isPausedChanged(paused);
}

FeaturesManager::FeaturesManager(ConfigurationManager& configuration, AmbientFeaturesRegistry& registry,
                                 ShortcutService& shortcuts, ChatFeatureFactory chatFeatureFactory, Scheduler& scheduler,
                                 QObject* parent)
    : QObject(parent)
    , configuration_(configuration)
    , registry_(registry)
    , shortcuts_(shortcuts)
    , chatFeatureFactory_(std::move(chatFeatureFactory))
    , scheduler_(scheduler)
{
    // Every notification, on a later turn, reading the value then.
    connect(&configuration_, &ConfigurationManager::readinessNotified, this, &FeaturesManager::follow, Qt::QueuedConnection);
    follow();
}

FeaturesManager::~FeaturesManager()
{
    delete ambient_.data();
}

void FeaturesManager::follow()
{
    if (configuration_.isReady())
        start();
    else
        stop();
}

void FeaturesManager::start()
{
    std::unique_ptr<ChatFeature> chat = chatFeatureFactory_ ? chatFeatureFactory_() : nullptr;
    if (!shortcutRegistered_) {
        shortcutRegistered_ = true;
        const QPointer<FeaturesManager> weak(this);
        shortcuts_.onKeyUp(QLatin1String(floatingChatShortcut), [weak] {
            if (weak && weak->chat_)
                weak->chat_->toggleFloatingChat();
        });
    }
    chat_ = std::move(chat);
    Q_EMIT chatChanged();

    const bool restoredPause = lastPauseState_ && lastPauseState_->isPaused.value_or(false);
    // Seconds left of a restored pause that ends by itself.
    std::optional<double> restoredSeconds;
    if (lastPauseState_ && lastPauseState_->resumeAt)
        restoredSeconds = std::chrono::duration<double>(*lastPauseState_->resumeAt - scheduler_.now()).count();
    auto* ambient = new AmbientFeaturesManager(registry_, scheduler_, restoredPause);
    if (ambient->isPaused()) {
        ambient->pause(restoredSeconds);
    } else {
        for (AmbientFeature* feature : registry_.features())
            feature->start();
    }
    AmbientFeaturesManager* replaced = ambient_;
    ambient_ = ambient;
    Q_EMIT ambientChanged();
    if (replaced)
        replaced->deleteLater();
}

void FeaturesManager::stop()
{
    // The shortcut's handler stays registered and does nothing without a chat feature.
    chat_.reset();
    Q_EMIT chatChanged();

    PauseState state;
    if (ambient_) {
        state.isPaused = ambient_->isPaused();
        state.resumeAt = ambient_->resumeAt();
    }
    lastPauseState_ = state;
    Q_EMIT lastPauseStateChanged();

    AmbientFeaturesManager* dropped = ambient_;
    ambient_ = nullptr;
    Q_EMIT ambientChanged();
    // Features that run keep running while the application is not ready.
    if (dropped)
        dropped->deleteLater();
}

} // namespace vx
