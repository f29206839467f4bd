// The list bound to a real conversation: a message sent to the loopback server, its answer
// streamed back in pieces.

#include "api/client/Api.h"
#include "chat-ui/lists/MessageListView.h"
#include "chat-ui/message/MessageView.h"
#include "chat-ui/parts/TextPartView.h"
#include "chat/conversation/ChatViewModel.h"
#include "tests/chat/ChatRouter.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

namespace vx::chatui {
namespace {

const QByteArray conversationListSend = "POST /desktop/v1/conversations/c1/send";
const QByteArray conversationListHistory = "GET /desktop/v1/conversations/c1";

QString conversationListText(CoreMessageListView& list, std::size_t row)
{
    MessageView* view = list.rowView(row);
    if (!view)
        return {};
    for (std::size_t i = 0; i < view->partCount(); ++i)
        if (auto* text = qobject_cast<TextPartView*>(view->partView(i)))
            return text->textView()->plainText();
    return {};
}

TEST(ConversationList, FollowsASentMessageAndItsStreamedAnswerIntoTheHistory)
{
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    router.always(conversationListHistory, vx::test::ScriptedResponse::json(200, "[]"));
    ChatEnvironment environment{.api = API::sharedClient()};
    environment.input.clock = &clock;
    environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
    auto model = ChatViewModel::make(QStringLiteral("c1"), environment);
    ASSERT_TRUE(vx::test::waitUntil([&] { return !model->isLoadingHistory(); }));

    CoreMessageListView list(model, {}, nullptr, clock);
    list.resize(450, 700);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.rowCount(), 0u);

    using namespace vx::test;
    router.enqueue(conversationListSend,
                   createdStream({{0, sseEvents({startChunk("a1"), textStart(), textDelta("Hel")})},
                                  {400, sseEvents({textDelta("lo **there**")})},
                                  {400, sseEvents({R"({"type":"text-end","id":"t1"})", finishChunk})}}));
    model->input().setText(QStringLiteral("Hi *you*"));
    auto sending = model->submit();

    // The user's message at once, with the dots below it.
    ASSERT_TRUE(waitUntil([&] { return list.rowCount() == 1 && list.isLoadingRowShown(); }));
    EXPECT_EQ(conversationListText(list, 0), QStringLiteral("Hi you"));
    EXPECT_TRUE(list.loadingRow()->isVisible());

    // The answer streams into a row of its own; the dots go with its first part.
    ASSERT_TRUE(waitUntil([&] { return conversationListText(list, 1) == QStringLiteral("Hel"); }));
    EXPECT_FALSE(list.isLoadingRowShown());
    QPointer<MessageView> answer = list.rowView(1);
    auto* text = qobject_cast<TextPartView*>(answer->partView(0));
    EXPECT_TRUE(text->isStreaming());
    // Later snapshots show at the list's next display frame.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(Milliseconds(17));
        return conversationListText(list, 1) == QStringLiteral("Hello there");
    }));

    // Into the history: the same row, the same view, finished.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingResponse(); }));
    ASSERT_EQ(model->history().size(), 2u);
    EXPECT_EQ(list.rowCount(), 2u);
    EXPECT_EQ(list.rowView(1), answer.data());
    EXPECT_EQ(answer->partView(0), text);
    EXPECT_FALSE(text->isStreaming());
    EXPECT_EQ(text->textView()->caret(), std::nullopt);
    EXPECT_TRUE(list.isAtEnd());
}

} // namespace
} // namespace vx::chatui
