#pragma once

// What the application uses until the chat windows are wired in: a plain window under the
// windowed chat's identifier and a chat feature that opens it.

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

class StandInChatFeature final : public ChatFeature {
public:
    explicit StandInChatFeature(WindowRegistry& windows) : windows_(windows) {}
    void toggleFloatingChat() override;
    void showFloatingChat() override;
    void presentWindowedChat() override;
    void makeFloating() override {}

private:
    WindowRegistry& windows_;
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
