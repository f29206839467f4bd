// The windowed chat's state: presenting selects, sets the flag once and reloads the list.

#include "api/client/Api.h"
#include "chat/conversations/ConversationsViewModel.h"
#include "chat/windowed/WindowedChat.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/chat/ChatRouter.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>


using namespace vx;
using vx::test::ScriptedResponse;

namespace {

const QByteArray windowedListRoute = "GET /desktop/v1/conversations";

class WindowedChatTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    std::shared_ptr<WindowedChat> windowed;

    void SetUp() override
    {
        router.otherwise(ScriptedResponse::json(200, "[]"));
        ChatEnvironment environment{.api = API::sharedClient()};
        environment.input.clock = &clock;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
        windowed = WindowedChat::make(environment, clock);
        ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->conversations().listLoading(); }));
    }

    static int listLoads(std::size_t since)
    {
        int count = 0;
        for (const auto& request : vx::test::sharedRequestsSince(since))
            if (request.method + " " + request.path() == windowedListRoute)
                ++count;
        return count;
    }
};

TEST_F(WindowedChatTest, PresentingWithAChatSelectsItRaisesTheFlagOnceAndReloadsTheList)
{
    QList<bool> changes;
    QObject::connect(windowed.get(), &WindowedChat::isPresentedChanged, [&](bool value) { changes.append(value); });
    EXPECT_FALSE(windowed->isPresented());

    auto chat = ChatViewModel::make(QStringLiteral("c1"), ChatEnvironment{.api = API::sharedClient()});
    std::size_t before = vx::test::sharedRequestCount();
    windowed->present(chat);
    EXPECT_TRUE(windowed->isPresented());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(windowed->conversations().selectedConversationId(), QStringLiteral("c1"));
    EXPECT_EQ(windowed->conversations().lastSelections().front().second, chat);
    // The reload runs without being awaited.
    EXPECT_TRUE(windowed->conversations().listLoading());
    ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->conversations().listLoading(); }));
    EXPECT_EQ(listLoads(before), 1);

    // Already presented: no notification, but the chat still becomes the selection and the
    // list still reloads.
    auto other = ChatViewModel::make(QStringLiteral("c2"), ChatEnvironment{.api = API::sharedClient()});
    before = vx::test::sharedRequestCount();
    windowed->present(other);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(windowed->conversations().selectedConversationId(), QStringLiteral("c2"));
    ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->conversations().listLoading(); }));
    EXPECT_EQ(listLoads(before), 1);

    // Without a chat the selection stays.
    windowed->setPresented(false);
    windowed->present();
    EXPECT_TRUE(windowed->isPresented());
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
    EXPECT_EQ(windowed->conversations().selectedConversationId(), QStringLiteral("c2"));
    ASSERT_TRUE(vx::test::waitUntil([&] { return !windowed->conversations().listLoading(); }));
}

TEST_F(WindowedChatTest, OnlyAChangeOfTheFlagNotifiesAndMakeFloatingClearsIt)
{
    QList<bool> changes;
    QObject::connect(windowed.get(), &WindowedChat::isPresentedChanged, [&](bool value) { changes.append(value); });
    windowed->setPresented(false);
    EXPECT_EQ(changes.count(), 0);
    windowed->setPresented(true);
    windowed->setPresented(true);
    EXPECT_EQ(changes, QList<bool>{true});

    // The chat feature drives it through its interface.
    struct PanelProbe final : FloatingChatController {
        QStringList shown;
        bool isPresented() const override { return false; }
        void show(std::shared_ptr<ChatViewModel> conversation) override
        {
            shown.append(conversation ? conversation->conversationId() : QStringLiteral("-"));
        }
        void hide() override {}
        std::optional<QString> screen() const override { return std::nullopt; }
    };
    auto panel = std::make_shared<PanelProbe>();
    windowed->conversations().setSelectedConversationId(QStringLiteral("c7"));
    {
        ChatFeatureManager feature(panel, windowed, [] { return std::optional<QString>(); });
        feature.makeFloating();
    }
    EXPECT_EQ(panel->shown, QStringList{"c7"});
    EXPECT_FALSE(windowed->isPresented());
    EXPECT_EQ(changes, (QList<bool>{true, false}));
    // The conversations outlive the window's flag.
    EXPECT_EQ(windowed->conversations().selectedConversationId(), QStringLiteral("c7"));
    QCoreApplication::processEvents(); // the feature's farewell on the next turn
    // The selection's history load ends before the test does.
    const std::shared_ptr<ChatViewModel> selected = windowed->conversations().lastSelections().front().second;
    EXPECT_TRUE(vx::test::waitUntil([&] { return !selected->isLoadingHistory(); }));
}

} // namespace
