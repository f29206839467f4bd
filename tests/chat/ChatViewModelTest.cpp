// One conversation's state through its flows against the loopback server: sending, the
// refusals and failures with their texts, the input coming back, aborting, history loads and
// a history reload that lands while an answer streams; and a new conversation on a client
// handed in over the in-memory transport.

#include "api/client/Api.h"
#include "api/client/Client.h"
#include "chat/conversation/ChatViewModel.h"
#include "platform/http/FakeTransport.h"
#include "tests/chat/ChatRouter.h"
#include "tests/chat/ChatTestSupport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vx;
using vx::test::ScriptedResponse;

namespace {

// How often a signal fired.
template <typename Object, typename Signal>
std::shared_ptr<int> countSignal(Object* object, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(object, signal, [count] { ++*count; });
    return count;
}

const QByteArray viewModelSend = "POST /desktop/v1/conversations/c1/send";
const QByteArray viewModelHistory = "GET /desktop/v1/conversations/c1";
const QByteArray viewModelAbort = "POST /desktop/v1/conversations/c1/abort";

class ChatViewModelTest : public ::testing::Test {
protected:
    vx::test::VirtualScheduler clock;
    vx::test::ChatRouter router;
    std::shared_ptr<ChatViewModel> model;

    void SetUp() override
    {
        router.always(viewModelHistory, ScriptedResponse::json(200, "[]"));
        ChatEnvironment environment{.api = API::sharedClient()};
        environment.toolRunner = std::make_shared<vx::test::FakeToolRunner>(clock);
        environment.input.clock = &clock;
        environment.input.onScreenWindows = [](bool) { return OnScreenWindows::DisplayMap(); };
        environment.input.uploader = [](QUrl url) -> QCoro::Task<QUrl> {
            if (url.fileName().startsWith(QStringLiteral("bad")))
                throw Error(QStringLiteral("Upload failed: Rate limit exceeded"));
            co_return QUrl(QStringLiteral("https://files.example/") + url.fileName());
        };
        model = ChatViewModel::make(QStringLiteral("c1"), environment);
        // The history load that creation starts.
        ASSERT_TRUE(vx::test::waitUntil([&] { return !model->isLoadingHistory(); }));
    }

    QStringList errorTexts() const
    {
        QStringList texts;
        for (const auto& error : model->errors())
            texts.append(error.cause.localizedDescription);
        return texts;
    }
};

TEST_F(ChatViewModelTest, ASubmittedMessageAndItsAnswerMoveIntoTheHistory)
{
    using namespace vx::test;
    router.enqueue(viewModelSend, answerStream({startChunk("a1"), textStart(), textDelta("Hello"), finishChunk}));
    const auto loading = countSignal(model.get(), &ChatViewModel::isLoadingResponseChanged);
    const auto history = countSignal(model.get(), &ChatViewModel::historyChanged);
    ConversationInput* typed = &model->input();
    typed->setText(QStringLiteral("  Hi  "));
    EXPECT_TRUE(model->canSubmit());

    PrintedLines printed;
    EXPECT_TRUE(resultOf(model->submit()));
    EXPECT_EQ(*loading, 2);
    EXPECT_EQ(*history, 1);
    ASSERT_EQ(model->history().size(), 2u);
    const auto& user = model->history()[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^msg_[0-9a-f]{24}$")).match(user.id).hasMatch()) << user.id.toStdString();
    EXPECT_EQ(user.role, ChatMessageRole::user);
    EXPECT_EQ(partKinds(user), (QStringList{"data", "data", "text"}));
    EXPECT_EQ(textOf(user), QStringLiteral("  Hi  "));
    EXPECT_EQ(model->history()[1].id, QStringLiteral("a1"));
    EXPECT_EQ(textOf(model->history()[1]), QStringLiteral("Hello"));
    EXPECT_FALSE(model->pending());
    EXPECT_FALSE(model->snapshot());
    EXPECT_EQ(model->messages().size(), 2u);
    EXPECT_NE(&model->input(), typed);
    EXPECT_TRUE(model->input().text().isEmpty());
    EXPECT_FALSE(model->canSubmit());
    EXPECT_TRUE(printed.lines().isEmpty());
}

TEST_F(ChatViewModelTest, ARefusedSendKeepsThePendingMessageAndGivesTheInputBack)
{
    router.enqueue(viewModelSend, ScriptedResponse::json(409, R"("GENERATION_IN_PROGRESS")"));
    ConversationInput* typed = &model->input();
    typed->setText(QStringLiteral("Again"));
    EXPECT_FALSE(vx::test::resultOf(model->submit()));
    EXPECT_FALSE(model->isLoadingResponse());
    ASSERT_TRUE(model->pending());
    EXPECT_EQ(vx::test::textOf(*model->pending()), QStringLiteral("Again"));
    EXPECT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(errorTexts(), QStringList{"Error while sending message: A response is already in progress"});
    EXPECT_EQ(model->errors()[0].action, ChatViewModel::Action::sendMessage);
    EXPECT_EQ(&model->input(), typed);
    EXPECT_EQ(model->input().text(), QStringLiteral("Again"));

    // The next send removes the earlier send error, even when it fails again.
    router.enqueue(viewModelSend, ScriptedResponse::json(500, "{}"));
    EXPECT_FALSE(vx::test::resultOf(model->submit()));
    EXPECT_EQ(errorTexts(), QStringList{"Error while sending message: Error: HTTP 500"});
}

TEST_F(ChatViewModelTest, TheInputComesBackWithoutItsFailedFilesAndRefusals)
{
    QTemporaryDir dir;
    const auto file = [&](const QString& name, const QByteArray& bytes) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    auto& attachments = model->input().attachments();
    attachments.add({file(QStringLiteral("good.txt"), "fine"), file(QStringLiteral("bad.txt"), "fails"),
                     file(QStringLiteral("archive.zip"), QByteArray("PK\x03\x04", 4))});
    ASSERT_TRUE(vx::test::waitUntil([&] {
        return std::all_of(attachments.attachments().begin(), attachments.attachments().end(), [](const auto& member) {
            return member->status().kind != UploadStatus::Kind::pending
                   && member->status().kind != UploadStatus::Kind::uploading;
        });
    }));
    EXPECT_EQ(attachments.errors().size(), 1u);
    EXPECT_TRUE(model->canSubmit()); // an uploaded file is something to send

    router.enqueue(viewModelSend, ScriptedResponse::json(429, R"("USAGE_LIMIT_EXCEEDED")"));
    EXPECT_FALSE(vx::test::resultOf(model->submit()));
    EXPECT_EQ(errorTexts(), QStringList{"Error while sending message: Usage limit exceeded"});
    auto& restored = model->input().attachments();
    EXPECT_EQ(&restored, &attachments);
    EXPECT_TRUE(restored.errors().empty());
    ASSERT_EQ(restored.attachments().size(), 1u);
    EXPECT_EQ(restored.attachments()[0]->name(), QStringLiteral("good.txt"));
    ASSERT_TRUE(model->pending());
    EXPECT_EQ(vx::test::partKinds(*model->pending()), (QStringList{"data", "data", "text", "file"}));
}

TEST_F(ChatViewModelTest, AFailedStreamDropsBothMessagesAndRecordsOneError)
{
    using namespace vx::test;
    router.enqueue(viewModelSend, answerStream({startChunk("a1"), textStart(), textDelta("Half"),
                                                R"({"type":"error","errorText":"Overloaded"})"}));
    router.enqueue(viewModelHistory, ScriptedResponse::json(500, "{}"));
    EXPECT_FALSE(resultOf(model->loadHistory()));
    model->input().setText(QStringLiteral("Question"));
    EXPECT_FALSE(resultOf(model->submit()));
    EXPECT_FALSE(model->pending());
    EXPECT_FALSE(model->snapshot());
    EXPECT_TRUE(model->messages().empty());
    // The history error stays; the stream's error comes after it.
    EXPECT_EQ(errorTexts(), (QStringList{"Error while loading history: Error: HTTP 500",
                                         "Error while streaming: Received error: Overloaded"}));
    EXPECT_EQ(model->input().text(), QStringLiteral("Question"));
}

TEST_F(ChatViewModelTest, RefusalsAndGuardsPrintTheirWarnings)
{
    using namespace vx::test;
    const std::size_t before = sharedRequestCount();
    PrintedLines printed;
    model->input().setText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(model->canSubmit());
    EXPECT_FALSE(resultOf(model->submit()));
    EXPECT_FALSE(resultOf(model->abortMessage()));
    auto first = model->loadHistory();
    EXPECT_FALSE(resultOf(model->loadHistory()));
    EXPECT_TRUE(resultOf(std::move(first)));
    EXPECT_EQ(printed.lines(), (QStringList{"[WARNING] ChatViewModel: ignored sendMessage due to empty input",
                                            "[WARNING] ChatViewModel: ignored abortMessage due to no pending message",
                                            "[WARNING] ChatViewModel: ignored loadHistory due to another in progress"}));
    EXPECT_EQ(sharedRequestsSince(before).size(), 1u); // the one history load
}

TEST_F(ChatViewModelTest, ASecondSendWhileAnAnswerStreamsIsRefusedAndItsInputComesBack)
{
    using namespace vx::test;
    router.enqueue(viewModelSend, createdStream({{0, sseEvents({startChunk("a1"), textStart(), textDelta("Slow")})},
                                                 {300, sseEvents({finishChunk})}}));
    router.always(viewModelAbort, ScriptedResponse::text(204, "", ""));
    model->input().setText(QStringLiteral("First"));
    auto running = model->submit();
    ASSERT_TRUE(waitUntil([&] { return model->snapshot().has_value(); }));
    EXPECT_FALSE(model->canSubmit());
    EXPECT_EQ(model->messages().size(), 2u);

    PrintedLines printed;
    ConversationInput* second = &model->input();
    second->setText(QStringLiteral("Second"));
    EXPECT_FALSE(resultOf(model->submit()));
    EXPECT_EQ(&model->input(), second);
    EXPECT_EQ(model->input().text(), QStringLiteral("Second"));
    EXPECT_TRUE(resultOf(model->abortMessage()));
    EXPECT_TRUE(resultOf(std::move(running)));
    EXPECT_EQ(printed.lines(), QStringList{"[WARNING] ChatViewModel: ignored sendMessage due to another in progress"});
    ASSERT_EQ(model->history().size(), 2u);
    EXPECT_EQ(textOf(model->history()[0]), QStringLiteral("First"));
}

// Stopped mid-sentence (the server's "abort") or finished without closing its parts, the answer
// in the history streams nothing more: its reasoning reads as done and its text has no caret.
TEST_F(ChatViewModelTest, AnAnswerThatEndedLeavesNoPartStreaming)
{
    using namespace vx::test;
    const QByteArray reasoningStart = R"({"type":"reasoning-start","id":"r1"})";
    const QByteArray reasoningDelta = R"({"type":"reasoning-delta","id":"r1","delta":"Pondering"})";
    const QByteArray reasoningEnd = R"({"type":"reasoning-end","id":"r1"})";
    const QByteArray abortChunk = R"({"type":"abort"})";
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
    };
    const Case cases[] = {
        {"stopped while thinking", {startChunk("a1"), reasoningStart, reasoningDelta, abortChunk}},
        {"stopped while writing",
         {startChunk("a2"), reasoningStart, reasoningDelta, reasoningEnd, textStart(), textDelta("Half"), abortChunk}},
        {"finished with both open",
         {startChunk("a3"), reasoningStart, reasoningDelta, textStart(), textDelta("All"), finishChunk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        router.enqueue(viewModelSend, answerStream(c.chunks));
        model->input().setText(QStringLiteral("Hi"));
        ASSERT_TRUE(resultOf(model->submit()));
        const API::ChatMessage& answer = model->history().back();
        ASSERT_EQ(answer.role, ChatMessageRole::assistant);
        ASSERT_FALSE(answer.parts.empty());
        for (const auto& part : answer.parts) {
            if (const auto* reasoning = part.getIf<ChatMessagePartKind::reasoning>()) {
                EXPECT_EQ(reasoning->text.toString(), QStringLiteral("Pondering"));
                EXPECT_EQ(reasoning->state, StreamedTextState::done);
            }
            if (const auto* text = part.getIf<ChatMessagePartKind::text>()) {
                EXPECT_EQ(text->state, StreamedTextState::done);
            }
        }
    }
}

TEST_F(ChatViewModelTest, AHistoryReloadDuringAnAnswerDoesNotDoubleItsMessages)
{
    using namespace vx::test;
    router.enqueue(viewModelSend, createdStream({{0, sseEvents({startChunk("a1"), textStart(), textDelta("Par")})},
                                                 {300, sseEvents({textDelta("tial"), finishChunk})}}));
    model->input().setText(QStringLiteral("Hi"));
    auto running = model->submit();
    ASSERT_TRUE(waitUntil([&] { return model->snapshot().has_value(); }));
    const QString userId = model->pending()->id;

    // The server already holds both messages when the history is reloaded.
    router.enqueue(
        viewModelHistory,
        ScriptedResponse::json(200, QByteArray(R"([{"id":")") + userId.toUtf8()
                                        + R"(","role":"user","parts":[{"type":"text","text":"Hi"}]},)"
                                          R"({"id":"a1","role":"assistant","parts":[{"type":"text","text":"Par"}]}])"));
    EXPECT_TRUE(resultOf(model->loadHistory()));
    EXPECT_EQ(model->messages().size(), 2u);

    EXPECT_TRUE(resultOf(std::move(running)));
    ASSERT_EQ(model->history().size(), 2u);
    EXPECT_EQ(model->history()[0].id, userId);
    EXPECT_EQ(model->history()[1].id, QStringLiteral("a1"));
    EXPECT_EQ(textOf(model->history()[1]), QStringLiteral("Partial"));
}

// The engine on a client of its own over the in-memory transport: nothing listens anywhere,
// and the requests are read as the client sent them.
class ChatViewModelOnFakeTransportTest : public ::testing::Test {
protected:
    std::shared_ptr<http::FakeTransport> transport = std::make_shared<http::FakeTransport>();
    ChatEnvironment environment{.api = std::make_shared<const Client>(
                                    http::UniversalClient(QUrl(QStringLiteral("https://api.example")), transport, {}))};

    QStringList sentRequests() const
    {
        QStringList requests;
        for (const auto& sent : transport->sent())
            requests.append(QString::fromLatin1(sent.request.method + ' ' + sent.request.path));
        return requests;
    }
};

TEST_F(ChatViewModelOnFakeTransportTest, ANewConversationIsCreatedOnTheServerFirst)
{
    const http::HeaderFields json{{"Content-Type", "application/json"}};
    transport->enqueue(201, json, R"({"id":"c7","created_at":"2026-01-01T00:00:00.000Z"})");
    transport->enqueue(200, json, "[]");
    const auto created = vx::test::resultOf(ChatViewModel::initNewConversation(environment));
    EXPECT_EQ(created->conversationId(), QStringLiteral("c7"));
    EXPECT_TRUE(vx::test::waitUntil([&] { return !created->isLoadingHistory(); }));
    EXPECT_TRUE(created->errors().empty());
    EXPECT_EQ(sentRequests(), (QStringList{"POST /desktop/v1/conversations/create", "GET /desktop/v1/conversations/c7"}));

    transport->enqueue(500, json, "{}");
    const auto failure = vx::test::failureOf(
        [](ChatEnvironment chat) -> QCoro::Task<void> { co_await ChatViewModel::initNewConversation(chat); }(environment));
    EXPECT_TRUE(vx::test::errorAs<API::CaselessError>(failure));
    EXPECT_EQ(describe(failure), QStringLiteral("Error: HTTP 500"));
    EXPECT_EQ(sentRequests().size(), 3);
}

TEST_F(ChatViewModelTest, CanSubmitFollowsTheInputAndNotifiesOncePerChange)
{
    const auto changes = countSignal(model.get(), &ChatViewModel::canSubmitChanged);
    model->input().setText(QStringLiteral("a"));
    model->input().setText(QStringLiteral("ab"));
    model->input().setText(QStringLiteral(""));
    EXPECT_EQ(*changes, 2);
    EXPECT_FALSE(model->canSubmit());
}

} // namespace
