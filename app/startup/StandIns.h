#pragma once

// What the application uses until the chat engine, the chat windows, onboarding and settings
// are wired in: plain windows under their identifiers, a chat feature that opens the windowed
// chat's stand-in, and a shortcut service with nothing recorded.

#include "app/tray/MenuStatus.h"
#include "shell/features/ChatFeature.h"

#include <functional>
#include <memory>

class QWidget;

namespace vx {

class AuthManager;
class ConfigurationManager;
class WindowRegistry;

// A plain window that says what it stands for.
QWidget* makeStandInWindow(const QString& identifier, const QString& text);
// The onboarding stand-in: signs in through the browser and marks the walkthrough completed,
// so the readiness gate can be driven end to end.
QWidget* makeStandInOnboarding(AuthManager& auth, ConfigurationManager& configuration);

class StandInChatFeature final : public ChatFeature {
public:
    explicit StandInChatFeature(WindowRegistry& windows) : windows_(windows) {}
    void toggleFloatingChat() override;
    void showFloatingChat() override;
    void presentWindowedChat() override;

private:
    WindowRegistry& windows_;
};

class NoShortcutService final : public ShortcutService {
public:
    void onKeyUp(const QString&, std::function<void()>) override {}
    std::optional<Shortcut> shortcut(const QString&) const override { return std::nullopt; }
};

// The document pipeline as the tray menu reads it: the shared scanner, pause controller,
// processing queue and upload service.
class DocumentsPipelineStatus final : public PipelineStatus {
    Q_OBJECT
public:
    explicit DocumentsPipelineStatus(QObject* parent = nullptr);
    bool isScanning() const override;
    bool isIndexingPaused() const override;
    QCoro::Task<Counts> readCounts() override;
};

} // namespace vx
