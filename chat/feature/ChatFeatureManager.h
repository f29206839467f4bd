#pragma once

// The chat feature as the rest of the application sees it: the floating panel and the
// windowed chat, and the two ways of moving between them (the global shortcut and "Make
// floating"). The windows plug in through the two controller interfaces below.

#include "platform/shortcut/GlobalShortcuts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

class ChatViewModel;
class ConversationsViewModel;

// The floating panel's controller, as the feature drives it.
class FloatingChatController {
public:
    virtual ~FloatingChatController() = default;
    virtual bool isPresented() const = 0;
    // Shows the panel with the conversation, or (without one) with its current conversation
    // and a fresh selection context, or a new conversation.
    virtual void show(std::shared_ptr<ChatViewModel> conversation) = 0;
    virtual void hide() = 0;
    // The name of the screen the panel's window is on; nothing without a window or screen.
    virtual std::optional<QString> screen() const = 0;
    // The conversation is gone from the server: a panel that holds it starts another.
    virtual void forgetConversation(const QString& conversationId) { Q_UNUSED(conversationId); }
};

// The windowed chat's controller, as the feature drives it.
class WindowedChatController {
public:
    virtual ~WindowedChatController() = default;
    virtual bool isPresented() const = 0;
    // Only a change notifies; false dismisses the window.
    virtual void setPresented(bool presented) = 0;
    // Opens the window on the conversation (or on its current selection) and reloads the list.
    virtual void present(std::shared_ptr<ChatViewModel> chat = nullptr) = 0;
    virtual ConversationsViewModel& conversations() = 0;
};

// The name of the screen under the mouse pointer; nothing when no screen holds it.
using ScreenUnderMouse = std::function<std::optional<QString>()>;

// GUI thread only.
class ChatFeatureManager {
public:
    ChatFeatureManager(std::shared_ptr<FloatingChatController> floatingChat,
                       std::shared_ptr<WindowedChatController> windowedChat, ScreenUnderMouse screenUnderMouse);
    // Hides both windows on the next turn of the event loop: no chat window stays on screen
    // for a feature that no longer exists.
    virtual ~ChatFeatureManager();
    ChatFeatureManager(const ChatFeatureManager&) = delete;
    ChatFeatureManager& operator=(const ChatFeatureManager&) = delete;

    const std::shared_ptr<FloatingChatController>& floatingChat() const { return floatingChat_; }
    const std::shared_ptr<WindowedChatController>& windowedChat() const { return windowedChat_; }

    // The global shortcut's action: pulls the windowed chat's conversation into the panel,
    // hides the panel on the screen under the pointer, or shows it (again).
    virtual void toggleFloatingChat();
    // Moves the windowed chat's selected conversation into the panel and dismisses the window.
    virtual void makeFloating();

    // The shortcut "floatingChat", Alt+Space unless the user records another. The features
    // manager runs toggleFloatingChat of the current feature when it is released.
    static const ShortcutName& floatingChatShortcut();

private:
    std::shared_ptr<FloatingChatController> floatingChat_;
    std::shared_ptr<WindowedChatController> windowedChat_;
    ScreenUnderMouse screenUnderMouse_;
    // Ends the connections to the windowed chat's conversations with the feature.
    QObject connections_;
};

} // namespace vx
