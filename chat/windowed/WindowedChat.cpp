#include "chat/windowed/WindowedChat.h"

#include "chat/conversations/ConversationsViewModel.h"
#include "core/runtime/Async.h"

#include <utility>

namespace vx {
namespace {

// The reload's result says nothing the list does not show already.
QCoro::Task<void> reloadWindowedChatList(std::shared_ptr<ConversationsViewModel> conversations)
{
    co_await conversations->loadList();
}

} // namespace

std::shared_ptr<WindowedChat> WindowedChat::make(ChatEnvironment environment, Scheduler& scheduler)
{
    return std::make_shared<WindowedChat>(ConversationsViewModel::make(std::move(environment), scheduler));
}

WindowedChat::WindowedChat(std::shared_ptr<ConversationsViewModel> conversations, QObject* parent)
    : QObject(parent)
    , conversations_(std::move(conversations))
{
}

WindowedChat::~WindowedChat() = default;

void WindowedChat::setPresented(bool presented)
{
    if (isPresented_ == presented)
        return;
    isPresented_ = presented;
    Q_EMIT isPresentedChanged(presented);
}

void WindowedChat::present(std::shared_ptr<ChatViewModel> chat)
{
    if (chat)
        conversations_->select(std::move(chat));
    setPresented(true);
    detach(reloadWindowedChatList(conversations_), "WindowedChatController");
}

} // namespace vx
