// The chat feature as the shell reaches it (the tray's "Chat" and "All chats", the desktop
// entry's actions), over the real windowed chat and the loopback server behind the API client.
#include "api/client/Api.h"
#include "app/chat/AppChatFeature.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/windowed/WindowedChat.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vx;
using vx::test::RecordedRequest;
using vx::test::ScriptedResponse;

namespace {

struct IdlePanel final : FloatingChatController {
    bool isPresented() const override { return false; }
    void show(std::shared_ptr<ChatViewModel>) override {}
    void hide() override {}
    std::optional<QString> screen() const override { return std::nullopt; }
};

} // namespace

// The list that failed to load before the user signed in loads when "All chats" opens the
// window, as every opening of the window reloads it.
TEST(AppChatFeature, AllChatsReloadsTheConversationsList)
{
    std::atomic<bool> signedIn = false;
    vx::test::sharedAPIServer().setHandler([&signedIn](const RecordedRequest& request) {
        if (!signedIn)
            return ScriptedResponse::json(401, R"({"error":"unauthorized"})");
        if (request.method == "GET" && request.path() == "/desktop/v1/conversations")
            return ScriptedResponse::json(200,
                                          R"([{"id":"conv_1","title":"Chairs","created_at":"2026-12-17T10:00:00.000Z"}])");
        return ScriptedResponse::json(404, R"("NOT_FOUND")");
    });
    const std::shared_ptr<WindowedChat> windowed = WindowedChat::make(ChatEnvironment{.api = API::sharedClient()});
    ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->conversations().listLoading(); }));
    EXPECT_TRUE(windowed->conversations().list().empty());

    signedIn = true;
    AppChatFeature feature(std::make_shared<ChatFeatureManager>(std::make_shared<IdlePanel>(), windowed,
                                                                [] { return std::optional<QString>(); }));
    feature.presentWindowedChat();
    EXPECT_TRUE(windowed->isPresented());
    ASSERT_TRUE(vx::test::waitUntil([&] { return windowed->conversations().list().size() == 1; }));
    EXPECT_EQ(windowed->conversations().list().front().id, QStringLiteral("conv_1"));
}
