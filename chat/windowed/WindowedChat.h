#pragma once

// The windowed chat's state, without a window: whether its window should be open and the
// conversations it shows. The window follows the flag and writes it back (chat-ui/windowed).

#include "chat/conversation/ChatViewModel.h"
#include "chat/feature/ChatFeatureManager.h"
#include "core/runtime/Timer.h"

#include <QObject>

#include <memory>

namespace vx {

// GUI thread only. The application makes one and hands it to the chat feature and the window;
// it lives as long as the process, so closing the window keeps the list, the selection and the
// open conversations.
class WindowedChat final : public QObject, public WindowedChatController {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)

public:
    // Makes the conversations list too, which starts loading at once.
    static std::shared_ptr<WindowedChat> make(ChatEnvironment environment, Scheduler& scheduler = systemScheduler());
    explicit WindowedChat(std::shared_ptr<ConversationsViewModel> conversations, QObject* parent = nullptr);
    ~WindowedChat() override;

    bool isPresented() const override { return isPresented_; }
    // Only a change notifies.
    void setPresented(bool presented) override;
    ConversationsViewModel& conversations() override { return *conversations_; }
    const std::shared_ptr<ConversationsViewModel>& conversationsModel() const { return conversations_; }

    // Selects `chat` when given, asks for the window and reloads the list in the background;
    // returns at once.
    void present(std::shared_ptr<ChatViewModel> chat = nullptr) override;

Q_SIGNALS:
    void isPresentedChanged(bool presented);

private:
    std::shared_ptr<ConversationsViewModel> conversations_;
    bool isPresented_ = false;
};

} // namespace vx
