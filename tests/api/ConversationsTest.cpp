// The conversation list's wrappers over the shared client, against the loopback server.

#include "api/conversations/Conversations.h"
#include "api/uploads/UploadEmbeddings.h"
#include "api/uploads/Upload.h"
#include "tests/api/SharedAPIServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using vx::test::ScriptedResponse;
namespace Conversations = vx::API::Conversations;

namespace {

// Runs a wrapper: what it returned, or the text of its error.
template <typename T>
QString outcome(QCoro::Task<T> task, std::function<QString(const T&)> describeValue)
{
    std::optional<QString> text;
    auto failure = vx::test::failureOf([](QCoro::Task<T> running, std::function<QString(const T&)> describe,
                                          std::optional<QString>& out) -> QCoro::Task<void> {
        out = describe(co_await std::move(running));
    }(std::move(task), std::move(describeValue), text));
    return failure ? describe(failure) : *text;
}

QString outcome(QCoro::Task<void> task)
{
    auto failure = vx::test::failureOf(std::move(task));
    return failure ? describe(failure) : QStringLiteral("done");
}

QString titles(const std::vector<Components::Schemas::Conversation>& conversations)
{
    QStringList ids;
    for (const auto& conversation : conversations)
        ids.append(conversation.id + QLatin1Char(':') + conversation.title.value_or(QStringLiteral("-")));
    return QStringLiteral("[") + ids.join(QLatin1Char(',')) + QStringLiteral("]");
}

QString title(const Components::Schemas::Conversation& conversation)
{
    return conversation.id + QLatin1Char(':') + conversation.title.value_or(QStringLiteral("-"));
}

ScriptedResponse jsonAnswer(int status, QByteArray body)
{
    return ScriptedResponse::json(status, std::move(body));
}

const QByteArray c9 = R"({"id":"c9","title":"Trip","created_at":"2025-01-31T09:30:00.250Z"})";
const QByteArray c1 = R"({"id":"c1","created_at":"2025-01-30T09:30:00.250Z","last_activity":"2025-01-31T09:30:00.250Z"})";

} // namespace

TEST(Conversations, EachWrapperMapsEveryStatusToItsResultOrError)
{
    using Call = std::function<QString()>;
    const Call create = [] { return outcome<Components::Schemas::Conversation>(Conversations::create(), title); };
    const Call list = [] { return outcome<std::vector<Components::Schemas::Conversation>>(Conversations::list(), titles); };
    const Call rename = [] {
        return outcome<Components::Schemas::Conversation>(
            Conversations::rename(QStringLiteral("c9"), QStringLiteral("Trip")), title);
    };
    const Call remove = [] { return outcome(Conversations::deleteConversation(QStringLiteral("c9"))); };

    struct Row {
        const char* name;
        Call call;
        ScriptedResponse response;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"create 201", create, jsonAnswer(201, c9), "c9:Trip"},
        {"create 200", create, jsonAnswer(200, c9), "Error: HTTP 200"},
        {"create 404", create, jsonAnswer(404, R"("NOT_FOUND")"), "Error: HTTP 404"},
        {"create 424", create, jsonAnswer(424, R"("UPGRADE")"), "Error: HTTP 424"},
        {"list in the server's order", list, jsonAnswer(200, "[" + c9 + "," + c1 + "]"), "[c9:Trip,c1:-]"},
        {"list empty", list, jsonAnswer(200, "[]"), "[]"},
        {"list 404", list, jsonAnswer(404, R"("NOT_FOUND")"), "Error: HTTP 404"},
        {"list 500", list, jsonAnswer(500, "{}"), "Error: HTTP 500"},
        {"rename 200", rename, jsonAnswer(200, c9), "c9:Trip"},
        {"rename 404", rename, jsonAnswer(404, R"("NOT_FOUND")"), "Conversation not found"},
        {"rename 500", rename, jsonAnswer(500, "{}"), "Error: HTTP 500"},
        {"rename 404 with another code", rename, jsonAnswer(404, R"("GONE")"),
         "Error: Client encountered an error invoking the operation \"v1.rename_conversation\", caused by "
         "\"Unknown\", underlying error: Cannot initialize JsonPayload from invalid String value GONE."},
        {"delete 204", remove, ScriptedResponse::text(204, "", ""), "done"},
        {"delete 404", remove, jsonAnswer(404, R"("NOT_FOUND")"), "Conversation not found"},
        {"delete 200", remove, jsonAnswer(200, "{}"), "Error: HTTP 200"},
        {"delete 404 as html", remove, ScriptedResponse::text(404, "<p>no</p>", "text/html"),
         "Error: Client encountered an error invoking the operation \"v1.delete_conversation\", caused by "
         "\"Unexpected content type, expected: application/json, received: text/html\", underlying error: "
         "Unexpected content type, expected: application/json, received: text/html."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = vx::test::sharedRequestCount();
        vx::test::sharedAPIServer().enqueue(row.response);
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_EQ(vx::test::sharedRequestsSince(before).size(), 1u);
    }
}

TEST(Conversations, ErrorsCarryTheirCases)
{
    vx::test::sharedAPIServer().enqueue(jsonAnswer(404, R"("NOT_FOUND")"));
    auto failure = vx::test::failureOf(Conversations::rename(QStringLiteral("c"), QStringLiteral("t")));
    auto rename = vx::test::errorAs<Conversations::RenameError>(failure);
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->kind(), Conversations::RenameError::Case::notFound);

    vx::test::sharedAPIServer().enqueue(jsonAnswer(503, "{}"));
    failure = vx::test::failureOf(Conversations::deleteConversation(QStringLiteral("c")));
    auto remove = vx::test::errorAs<Conversations::DeleteError>(failure);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->kind(), Conversations::DeleteError::Case::unknown);
    const auto undocumented = vx::test::errorAs<API::UndocumentedError>(remove->underlyingError());
    ASSERT_TRUE(undocumented);
    EXPECT_EQ(undocumented->code(), 503);

    vx::test::sharedAPIServer().enqueue(jsonAnswer(500, "{}"));
    failure = vx::test::failureOf(Conversations::list());
    EXPECT_TRUE(vx::test::errorAs<API::CaselessError>(failure));
}

TEST(Conversations, RequestsOfTheWrappers)
{
    const std::size_t before = vx::test::sharedRequestCount();
    auto& server = vx::test::sharedAPIServer();
    server.enqueue(jsonAnswer(201, c9));
    server.enqueue(jsonAnswer(200, "[]"));
    server.enqueue(jsonAnswer(200, c9));
    server.enqueue(ScriptedResponse::text(204, "", ""));
    vx::test::resultOf(Conversations::create());
    vx::test::resultOf(Conversations::list());
    vx::test::resultOf(Conversations::rename(QStringLiteral("a b/c"), QString()));
    vx::test::resultOf(Conversations::deleteConversation(QStringLiteral("a b/c")));

    const auto requests = vx::test::sharedRequestsSince(before);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method + ' ' + requests[0].target, QByteArray("POST /desktop/v1/conversations/create"));
    EXPECT_EQ(requests[1].method + ' ' + requests[1].target, QByteArray("GET /desktop/v1/conversations"));
    EXPECT_EQ(requests[2].method + ' ' + requests[2].target, QByteArray("PUT /desktop/v1/conversations/a%20b%2Fc/rename"));
    EXPECT_EQ(requests[3].method + ' ' + requests[3].target, QByteArray("DELETE /desktop/v1/conversations/a%20b%2Fc"));
    // The empty title is sent as it is.
    EXPECT_EQ(requests[2].body, QByteArray("{\n  \"title\" : \"\"\n}"));
    EXPECT_EQ(requests[2].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer test-token"));
        EXPECT_TRUE(request.hasHeader("X-Installation-Id"));
    }
    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_FALSE(requests[3].hasHeader("Content-Type"));
}

TEST(Conversations, WithoutCredentialsEveryWrapperFailsBeforeSending)
{
    vx::test::setSignedIn(false);
    const std::size_t before = vx::test::sharedRequestCount();
    const QStringList texts = {
        describe(vx::test::failureOf(Conversations::create())),
        describe(vx::test::failureOf(Conversations::list())),
        describe(vx::test::failureOf(Conversations::rename(QStringLiteral("c"), QStringLiteral("t")))),
        describe(vx::test::failureOf(Conversations::deleteConversation(QStringLiteral("c")))),
        describe(vx::test::failureOf(API::uploadEmbeddings({}))),
        describe(vx::test::failureOf(API::Upload::uploadData("x", QStringLiteral("x.txt")))),
    };
    vx::test::setSignedIn(true);
    const QStringList operations = {"v1.create_conversation", "v1.list_conversations",          "v1.rename_conversation",
                                    "v1.delete_conversation", "v1.documents_upload_embeddings", "v1.upload"};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i], QStringLiteral("Error: Client encountered an error invoking the operation \"%1\", caused "
                                           "by \"Middleware of type 'AuthenticationMiddleware' threw an error.\", "
                                           "underlying error: No credentials stored..")
                                .arg(operations[i]));
    }
    EXPECT_EQ(vx::test::sharedRequestCount(), before);
}
