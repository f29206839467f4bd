#pragma once

#include "core/runtime/Timer.h"
#include "shell/features/ChatFeature.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace vx {

class AmbientFeaturesRegistry;
class ConfigurationManager;

// Pauses and resumes the ambient features, for a while or until resumed. A new one is made
// each time the features start.
class AmbientFeaturesManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
public:
    AmbientFeaturesManager(AmbientFeaturesRegistry& registry, Scheduler& scheduler, bool isPaused,
                           QObject* parent = nullptr);
    ~AmbientFeaturesManager() override;

    bool isPaused() const { return isPaused_; }
    // When the timed pause ends; nothing while there is no resume timer.
    std::optional<TimePoint> resumeAt() const;

    // Stops every ambient feature. A positive duration (seconds) also arms a one-shot timer
    // that resumes them; no duration, zero or less pauses until resume(). Replaces an
    // existing timer.
    void pause(std::optional<double> seconds = std::nullopt);
    // Ends the timer, starts every ambient feature and clears isPaused (whatever it was).
    void resume();

Q_SIGNALS:
    void isPausedChanged(bool isPaused);
    void resumeTimerChanged();

private:
    void setIsPaused(bool paused);
    void dropTimer();

    AmbientFeaturesRegistry& registry_;
    Scheduler& scheduler_;
    bool isPaused_;
    ScopedTimer resumeTimer_;
};

// Switches the chat feature and the ambient features on while the application is ready and
// off when it is not. It answers every readiness notification, not only changes of the value.
class FeaturesManager : public QObject {
    Q_OBJECT
public:
    static constexpr char floatingChatShortcut[] = "floatingChat";

    // The pause state remembered when the features last stopped.
    struct PauseState {
        std::optional<bool> isPaused;
        std::optional<TimePoint> resumeAt;
    };

    // Reads readiness at once and starts or stops.
    FeaturesManager(ConfigurationManager& configuration, AmbientFeaturesRegistry& registry, ShortcutService& shortcuts,
                    ChatFeatureFactory chatFeatureFactory, Scheduler& scheduler = systemScheduler(),
                    QObject* parent = nullptr);
    ~FeaturesManager() override;

    ChatFeature* chat() const { return chat_.get(); }
    AmbientFeaturesManager* ambient() const { return ambient_; }
    const std::optional<PauseState>& lastPauseState() const { return lastPauseState_; }

Q_SIGNALS:
    void chatChanged();
    void ambientChanged();
    void lastPauseStateChanged();

private:
    void follow();
    void start();
    void stop();

    ConfigurationManager& configuration_;
    AmbientFeaturesRegistry& registry_;
    ShortcutService& shortcuts_;
    ChatFeatureFactory chatFeatureFactory_;
    Scheduler& scheduler_;
    std::unique_ptr<ChatFeature> chat_;
    QPointer<AmbientFeaturesManager> ambient_;
    std::optional<PauseState> lastPauseState_;
    bool shortcutRegistered_ = false;
};

} // namespace vx
