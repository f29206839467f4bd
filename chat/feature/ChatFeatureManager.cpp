#include "chat/feature/ChatFeatureManager.h"

#include "chat/conversations/ConversationsViewModel.h"
#include "core/runtime/Executor.h"

namespace vx {

ChatFeatureManager::ChatFeatureManager(std::shared_ptr<FloatingChatController> floatingChat,
                                       std::shared_ptr<WindowedChatController> windowedChat,
                                       ScreenUnderMouse screenUnderMouse)
    : floatingChat_(std::move(floatingChat))
    , windowedChat_(std::move(windowedChat))
    , screenUnderMouse_(std::move(screenUnderMouse))
{
    QObject::connect(&windowedChat_->conversations(), &ConversationsViewModel::conversationDeleted, &connections_,
                     [floating = floatingChat_](const QString& id) { floating->forgetConversation(id); });
}

ChatFeatureManager::~ChatFeatureManager()
{
    Executor::main().post([floating = floatingChat_, windowed = windowedChat_] {
        floating->hide();
        if (windowed->isPresented())
            windowed->setPresented(false);
    });
}

void ChatFeatureManager::toggleFloatingChat()
{
    if (windowedChat_->isPresented()) {
        makeFloating();
        return;
    }
    if (floatingChat_->isPresented()) {
        const std::optional<QString> panelScreen = floatingChat_->screen();
        const std::optional<QString> mouseScreen = screenUnderMouse_ ? screenUnderMouse_() : std::nullopt;
        if (panelScreen == mouseScreen) {
            floatingChat_->hide();
            return;
        }
    }
    floatingChat_->show(nullptr);
}

void ChatFeatureManager::makeFloating()
{
    const auto& selections = windowedChat_->conversations().lastSelections();
    std::shared_ptr<ChatViewModel> selected = selections.empty() ? nullptr : selections.front().second;
    floatingChat_->show(std::move(selected));
    windowedChat_->setPresented(false);
}

const ShortcutName& ChatFeatureManager::floatingChatShortcut()
{
    static const ShortcutName name{QStringLiteral("floatingChat"), KeyboardShortcut{Qt::Key_Space, Qt::AltModifier}};
    return name;
}

} // namespace vx
