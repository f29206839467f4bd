// The typed operations of the server API against the loopback server: the requests they
// make (line, headers, body bytes) and how each answered status becomes an output or an error.

#include "api/middleware/Middlewares.h"
#include "api/client/Client.h"
#include "core/ids/ObjectId.h"
#include "api/runtime/ServerSentEvents.h"
#include "platform/http/linux/NetworkTransport.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <initializer_list>
#include <iterator>

using namespace vx;
using namespace vx::http;
using namespace vx::json;
using vx::test::RecordedRequest;
using vx::test::ScriptedHttpServer;
using vx::test::ScriptedResponse;

namespace Ops = vx::Operations;

namespace {

struct OperationsFixture {
    ScriptedHttpServer server;
    Client client{UniversalClient(
        server.url(), std::make_shared<NetworkTransport>(),
        {std::make_shared<AuthenticationMiddleware>([]() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }),
         std::make_shared<API::UpdateCheckMiddleware>(nullptr), std::make_shared<API::InstallationIdMiddleware>()})};
};

API::ChatMessage userMessage()
{
    return API::ChatMessage::decode(
        json::parse(QByteArray(R"({"id":"msg_1","role":"user","parts":[{"type":"text","text":"Summarise a/b"}]})")));
}

Components::Schemas::ToolOutputIn toolFailure()
{
    return Components::Schemas::ToolOutputIn::decode(json::parse(
        QByteArray(R"({"toolCallId":"call_1","toolName":"readFile","errorText":"Reading was denied by user."})")));
}

Components::Schemas::Document document()
{
    return Components::Schemas::Document::decode(json::parse(
        QByteArray(R"({"fileHash":"h1","filePath":"/d/a.txt","fileSize":12,"createdAt":"2025-01-31T09:30:00.250Z",)"
                   R"("modifiedAt":"2025-02-01T10:00:00.000Z","chunks":[{"index":"chunk_0","embedding":[0.5,-1]}]})")));
}

// One call of an operation, described as the case it answered (or the error it failed with).
using Call = std::function<QString(const Client&)>;

QString describeFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ClientError& error) {
        return QStringLiteral("error: ") + error.causeDescription();
    } catch (const std::exception& error) {
        return QStringLiteral("other error: ") + describe(error);
    }
}

// The name of the output's case, `names` holding them in the order of the cases, or
// "undocumented" and the status.
template <typename Output>
QString caseText(const Output& output, std::initializer_list<const char*> names)
{
    if (const auto* undocumented = output.undocumented())
        return QStringLiteral("undocumented %1").arg(undocumented->statusCode);
    const auto index = std::size_t(output.kind());
    return index < names.size() ? QString::fromLatin1(std::data(names)[index]) : QStringLiteral("unnamed case");
}

const Call listCall = [](const Client& client) {
    auto output = vx::test::resultOf(client.v1_listConversations({}));
    if (const auto* ok = output.ok())
        return QStringLiteral("ok %1").arg(ok->body.json.size());
    return caseText(output, {"ok"});
};

const Call createCall = [](const Client& client) {
    auto output = vx::test::resultOf(client.v1_createConversation({}));
    if (const auto* created = output.created())
        return QStringLiteral("created ") + created->body.json.id;
    return caseText(output, {"created"});
};

const Call getCall = [](const Client& client) {
    Ops::V1_getConversation::Input input{.path = {QStringLiteral("c1")}, .headers = {}};
    auto output = vx::test::resultOf(client.v1_getConversation(input));
    if (const auto* ok = output.ok())
        return QStringLiteral("ok %1").arg(ok->body.json.size());
    return caseText(output, {"ok", "notFound"});
};

const Call deleteCall = [](const Client& client) {
    Ops::V1_deleteConversation::Input input{.path = {QStringLiteral("c1")}, .headers = {}};
    return caseText(vx::test::resultOf(client.v1_deleteConversation(input)), {"noContent", "notFound"});
};

const Call renameCall = [](const Client& client) {
    Ops::V1_renameConversation::Input input{
        .path = {QStringLiteral("c1")}, .headers = {}, .body = {{QStringLiteral("Trip")}}};
    auto output = vx::test::resultOf(client.v1_renameConversation(input));
    if (const auto* ok = output.ok())
        return QStringLiteral("ok ") + ok->body.json.title.value_or(QString());
    return caseText(output, {"ok", "notFound"});
};

const Call sendCall = [](const Client& client) {
    Ops::V1_sendConversationMessage::Input input{.path = {QStringLiteral("c1")}, .headers = {}, .body = {{userMessage()}}};
    auto output = vx::test::resultOf(client.v1_sendConversationMessage(input));
    if (const auto* created = output.created()) {
        return QStringLiteral("created ") + QString::fromUtf8(vx::test::resultOf(created->body.textEventStream.collect()));
    }
    return caseText(output, {"created", "badRequest", "notFound", "conflict", "tooManyRequests"});
};

const Call abortCall = [](const Client& client) {
    Ops::V1_abortConversationMessage::Input input{.path = {QStringLiteral("c1")}, .headers = {}};
    return caseText(vx::test::resultOf(client.v1_abortConversationMessage(input)), {"noContent", "notFound", "conflict"});
};

const Call addToolOutputCall = [](const Client& client) {
    Ops::V1_addToolOutput::Input input{.path = {QStringLiteral("c1")}, .headers = {}, .body = {toolFailure()}};
    return caseText(vx::test::resultOf(client.v1_addToolOutput(input)), {"noContent", "notFound", "conflict"});
};

const Call embeddingsCall = [](const Client& client) {
    Ops::V1_documentsUploadEmbeddings::Input input{.headers = {}, .body = {{{document()}}}};
    auto output = vx::test::resultOf(client.v1_documentsUploadEmbeddings(input));
    if (const auto* created = output.created()) {
        return QStringLiteral("created %1/%2")
            .arg(created->body.json.fulfilled.size())
            .arg(created->body.json.rejected.size());
    }
    return caseText(output, {"created"});
};

const Call uploadCall = [](const Client& client) {
    Ops::V1_upload::Input input{.path = {QStringLiteral("a.txt")}, .headers = {}, .body = {Body::fromBytes("hello")}};
    auto output = vx::test::resultOf(client.v1_upload(input));
    if (const auto* created = output.created())
        return QStringLiteral("created ") + created->body.json.url;
    return caseText(output, {"created", "serviceUnavailable"});
};

ScriptedResponse answer(int status, QByteArray contentType, QByteArray body)
{
    ScriptedResponse response;
    response.status = status;
    if (!contentType.isEmpty())
        response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    response.body = std::move(body);
    return response;
}

const QByteArray jsonType = "application/json";
const QByteArray conversation = R"({"id":"c9","title":"Trip","created_at":"2025-01-31T09:30:00.250Z"})";

// The installation identifier is made on the main thread (see APIClientTest).
class OperationsInstallationIdOnMainThread : public ::testing::Environment {
public:
    void SetUp() override { installationId(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new OperationsInstallationIdOnMainThread);

} // namespace

TEST(Operations, EachStatusBecomesItsCaseOrFailsToDecode)
{
    const QString wrongType = QStringLiteral("error: Unexpected content type, expected: application/json, received: ");
    struct Row {
        const char* name;
        Call call;
        ScriptedResponse response;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"list 200", listCall, answer(200, jsonType, "[" + conversation + "," + conversation + "]"), "ok 2"},
        {"list empty", listCall, answer(200, jsonType, "[]"), "ok 0"},
        {"list 404", listCall, answer(404, jsonType, R"("NOT_FOUND")"), "undocumented 404"},
        {"list as html", listCall, answer(200, "text/html", "[]"), wrongType + "text/html"},
        {"list without fraction", listCall, answer(200, jsonType, R"([{"id":"c","created_at":"2025-01-31T09:30:00Z"}])"),
         "error: Unknown"},
        {"create 201", createCall, answer(201, jsonType, conversation), "created c9"},
        {"create 200", createCall, answer(200, jsonType, conversation), "undocumented 200"},
        {"create missing id", createCall, answer(201, jsonType, R"({"created_at":"2025-01-31T09:30:00.250Z"})"),
         "error: Unknown"},
        {"get 200", getCall, answer(200, jsonType, R"([{"id":"m","role":"user","parts":[]}])"), "ok 1"},
        {"get 404", getCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"get 404 charset", getCall, answer(404, "application/json; charset=utf-8", R"("NOT_FOUND")"), "notFound"},
        {"get 404 untyped", getCall, answer(404, "", R"("NOT_FOUND")"), "notFound"},
        {"get 404 wildcard", getCall, answer(404, "*/*", R"("NOT_FOUND")"), "notFound"},
        {"get 404 capitals", getCall, answer(404, "Application/JSON", R"("NOT_FOUND")"), "notFound"},
        {"get 404 html", getCall, answer(404, "text/html", "<p>gone</p>"), wrongType + "text/html"},
        {"get 404 other code", getCall, answer(404, jsonType, R"("GONE")"), "error: Unknown"},
        {"get 404 lower case", getCall, answer(404, jsonType, R"("not_found")"), "error: Unknown"},
        {"get 404 not a string", getCall, answer(404, jsonType, "404"), "error: Unknown"},
        {"get 404 not json", getCall, answer(404, jsonType, "NOT_FOUND"), "error: Unknown"},
        {"get bad message", getCall, answer(200, jsonType, R"([{"id":"m","role":"robot","parts":[]}])"), "error: Unknown"},
        {"delete 204", deleteCall, answer(204, "", ""), "noContent"},
        {"delete 404", deleteCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"delete 200", deleteCall, answer(200, jsonType, "{}"), "undocumented 200"},
        {"rename 200", renameCall, answer(200, jsonType, conversation), "ok Trip"},
        {"rename 404", renameCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"rename 500", renameCall, answer(500, "text/html", "oops"), "undocumented 500"},
        {"send 201", sendCall, answer(201, "text/event-stream; charset=utf-8", "data: 1\n\n"), "created data: 1\n\n"},
        {"send 201 untyped", sendCall, answer(201, "", "data: 2\n\n"), "created data: 2\n\n"},
        {"send 201 json", sendCall, answer(201, jsonType, "{}"),
         "error: Unexpected content type, expected: text/event-stream, received: application/json"},
        {"send 400", sendCall, answer(400, jsonType, R"("INVALID_TIMESTAMP")"), "badRequest"},
        {"send 404", sendCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"send 409", sendCall, answer(409, jsonType, R"("GENERATION_IN_PROGRESS")"), "conflict"},
        {"send 429", sendCall, answer(429, jsonType, R"("USAGE_LIMIT_EXCEEDED")"), "tooManyRequests"},
        {"send 409 other code", sendCall, answer(409, jsonType, R"("NOTHING_TO_ABORT")"), "error: Unknown"},
        {"send 503", sendCall, answer(503, jsonType, R"("RATE_LIMIT")"), "undocumented 503"},
        {"abort 204", abortCall, answer(204, "", ""), "noContent"},
        {"abort 404", abortCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"abort 409", abortCall, answer(409, jsonType, R"("NOTHING_TO_ABORT")"), "conflict"},
        {"abort 409 other code", abortCall, answer(409, jsonType, R"("GENERATION_IN_PROGRESS")"), "error: Unknown"},
        {"abort 409 lower case", abortCall, answer(409, jsonType, R"("nothing_to_abort")"), "error: Unknown"},
        {"abort 200", abortCall, answer(200, jsonType, "{}"), "undocumented 200"},
        {"tool output 204", addToolOutputCall, answer(204, "", ""), "noContent"},
        {"tool output 404", addToolOutputCall, answer(404, jsonType, R"("NOT_FOUND")"), "notFound"},
        {"tool output 409", addToolOutputCall, answer(409, jsonType, R"("UNMATCHED_PENDING_CALL")"), "conflict"},
        {"tool output 200", addToolOutputCall, answer(200, jsonType, "{}"), "undocumented 200"},
        {"embeddings 201", embeddingsCall, answer(201, jsonType, R"({"fulfilled":[],"rejected":[]})"), "created 0/0"},
        {"embeddings without rejected", embeddingsCall, answer(201, jsonType, R"({"fulfilled":[]})"), "error: Unknown"},
        {"embeddings 404", embeddingsCall, answer(404, jsonType, R"("NOT_FOUND")"), "undocumented 404"},
        {"upload 201", uploadCall, answer(201, jsonType, R"({"url":"https://files.example/a.txt","size":5})"),
         "created https://files.example/a.txt"},
        {"upload 503", uploadCall, answer(503, jsonType, R"("RATE_LIMIT")"), "serviceUnavailable"},
        {"upload 503 other code", uploadCall, answer(503, jsonType, R"("rate_limit")"), "error: Unknown"},
        {"upload 404", uploadCall, answer(404, jsonType, R"("NOT_FOUND")"), "undocumented 404"},
        {"upload 500", uploadCall, answer(500, "", ""), "undocumented 500"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OperationsFixture f;
        f.server.enqueue(row.response);
        QString result;
        try {
            result = row.call(f.client);
        } catch (...) {
            result = describeFailure(std::current_exception());
        }
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(f.server.requests().size(), 1u);
    }
}

TEST(Operations, ADecodingFailureNamesTheOperationAndTheDecoderError)
{
    OperationsFixture f;
    f.server.enqueue(ScriptedResponse::json(409, R"("GENERATION_IN_PROGRESS")"));
    Ops::V1_abortConversationMessage::Input input{.path = {QStringLiteral("c1")}, .headers = {}};
    const auto failure = vx::test::failureOf(f.client.v1_abortConversationMessage(input));
    const auto error = vx::test::errorAs<ClientError>(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Client encountered an error invoking the operation \"v1.abort_conversation_message\", "
                             "caused by \"Unknown\", underlying error: Cannot initialize JsonPayload from invalid "
                             "String value GENERATION_IN_PROGRESS."));
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->status, 409);
}

TEST(Operations, AnUndocumentedStatusKeepsItsHeadersAndItsBodyUnread)
{
    OperationsFixture f;
    f.server.enqueue(answer(500, "text/plain", "the server fell over"));
    auto output = vx::test::resultOf(f.client.v1_listConversations({}));
    const auto* undocumented = output.undocumented();
    ASSERT_TRUE(undocumented);
    EXPECT_EQ(undocumented->statusCode, 500);
    EXPECT_EQ(undocumented->payload.headerFields.value("content-type"), QByteArray("text/plain"));
    ASSERT_TRUE(undocumented->payload.body);
    EXPECT_EQ(vx::test::resultOf(undocumented->payload.body->collect()), QByteArray("the server fell over"));
}

TEST(Operations, RequestsCarryTheirLineHeadersAndBody)
{
    struct Row {
        const char* name;
        Call call;
        QByteArray method;
        QByteArray target;
        QByteArray accept;
        QByteArray contentType; // empty: no body and no content headers
        QByteArray body;        // checked when not empty
    };
    const QByteArray renameBody = "{\n  \"title\" : \"Trip\"\n}";
    const QByteArray toolBody = "{\n  \"errorText\" : \"Reading was denied by user.\",\n  \"toolCallId\" : \"call_1\",\n"
                                "  \"toolName\" : \"readFile\"\n}";
    const QByteArray sendBody = "{\n  \"message\" : {\n    \"id\" : \"msg_1\",\n    \"parts\" : [\n      {\n"
                                "        \"text\" : \"Summarise a\\/b\",\n        \"type\" : \"text\"\n      }\n"
                                "    ],\n    \"role\" : \"user\"\n  }\n}";
    const std::vector<Row> rows = {
        {"list", listCall, "GET", "/desktop/v1/conversations", jsonType, "", ""},
        {"create", createCall, "POST", "/desktop/v1/conversations/create", jsonType, "", ""},
        {"get", getCall, "GET", "/desktop/v1/conversations/c1", jsonType, "", ""},
        {"delete", deleteCall, "DELETE", "/desktop/v1/conversations/c1", jsonType, "", ""},
        {"rename", renameCall, "PUT", "/desktop/v1/conversations/c1/rename", jsonType, "application/json; charset=utf-8",
         renameBody},
        {"send", sendCall, "POST", "/desktop/v1/conversations/c1/send", "text/event-stream, application/json",
         "application/json; charset=utf-8", sendBody},
        {"abort", abortCall, "POST", "/desktop/v1/conversations/c1/abort", jsonType, "", ""},
        {"tool output", addToolOutputCall, "POST", "/desktop/v1/conversations/c1/add-tool-output", jsonType,
         "application/json; charset=utf-8", toolBody},
        {"embeddings", embeddingsCall, "POST", "/desktop/v1/documents/upload-embeddings", jsonType,
         "application/json; charset=utf-8", ""},
        {"upload", uploadCall, "PUT", "/desktop/v1/upload/a.txt", jsonType, "application/octet-stream", "hello"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OperationsFixture f;
        f.server.enqueue(answer(599, "", ""));
        EXPECT_EQ(row.call(f.client), QStringLiteral("undocumented 599"));
        ASSERT_EQ(f.server.requests().size(), 1u);
        const RecordedRequest request = f.server.requests()[0];
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.target, row.target);
        EXPECT_EQ(request.header("Accept"), row.accept);
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
        EXPECT_EQ(request.header("X-Installation-Id"), installationId().toUtf8());
        if (row.contentType.isEmpty()) {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_TRUE(!request.hasHeader("Content-Length") || request.header("Content-Length") == "0");
        } else {
            EXPECT_EQ(request.header("Content-Type"), row.contentType);
            EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
            if (!row.body.isEmpty()) {
                EXPECT_EQ(request.body, row.body);
            }
        }
    }
}

TEST(Operations, TheEmbeddingsBodyHoldsTheDocumentsAsGiven)
{
    OperationsFixture f;
    f.server.enqueue(ScriptedResponse::json(201, R"({"fulfilled":[],"rejected":[]})"));
    EXPECT_EQ(embeddingsCall(f.client), QStringLiteral("created 0/0"));
    const Json body = json::parse(f.server.requests().at(0).body);
    EXPECT_EQ(body,
              json::parse(QByteArray(R"({"documents":[{"chunks":[{"embedding":[0.5,-1],"index":"chunk_0"}],)"
                                     R"("createdAt":"2025-01-31T09:30:00.250Z","fileHash":"h1","filePath":"\/d\/a.txt",)"
                                     R"("fileSize":12,"modifiedAt":"2025-02-01T10:00:00.000Z"}]})")));
}

TEST(Operations, PathParametersAreEscapedByteByByte)
{
    struct Row {
        QString conversationId;
        QByteArray target; // empty: refused before sending
    };
    const std::vector<Row> rows = {
        {QStringLiteral("a b/c"), "/desktop/v1/conversations/a%20b%2Fc"},
        {QStringLiteral("AZaz09-._~"), "/desktop/v1/conversations/AZaz09-._~"},
        {QStringLiteral("r\u00e9sum\u00e9.pdf"), "/desktop/v1/conversations/r%C3%A9sum%C3%A9.pdf"},
        {QStringLiteral("{}"), "/desktop/v1/conversations/%7B%7D"},
        {QStringLiteral("50%?x=1#y+z"), "/desktop/v1/conversations/50%25%3Fx%3D1%23y%2Bz"},
        {QStringLiteral("\U0001F600"), "/desktop/v1/conversations/%F0%9F%98%80"},
        {QStringLiteral("..%2F"), "/desktop/v1/conversations/..%252F"},
        {QStringLiteral("..."), "/desktop/v1/conversations/..."},
        {QStringLiteral("."), ""},
        {QStringLiteral(".."), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.conversationId.toStdString());
        OperationsFixture f;
        f.server.enqueue(ScriptedResponse::json(404, R"("NOT_FOUND")"));
        Ops::V1_getConversation::Input input{.path = {row.conversationId}, .headers = {}};
        const auto failure = vx::test::failureOf(f.client.v1_getConversation(input));
        if (row.target.isEmpty()) {
            // Never normalised away: the request is refused and nothing reaches the server.
            const auto error = vx::test::errorAs<ClientError>(failure);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->causeDescription(), QStringLiteral("Transport threw an error."));
            EXPECT_EQ(f.server.connectionCount(), 0);
        } else {
            EXPECT_FALSE(failure);
            ASSERT_EQ(f.server.requests().size(), 1u);
            EXPECT_EQ(f.server.requests()[0].target, row.target);
        }
    }
    // The upload's file name is escaped the same way.
    OperationsFixture f;
    f.server.enqueue(ScriptedResponse::json(201, R"({"url":"https://files.example/1"})"));
    Ops::V1_upload::Input upload{
        .path = {QStringLiteral("r\u00e9sum\u00e9 1.pdf")}, .headers = {}, .body = {Body::fromBytes(QByteArray(1024, 'x'))}};
    vx::test::resultOf(f.client.v1_upload(upload));
    const RecordedRequest request = f.server.requests().at(0);
    EXPECT_EQ(request.target, QByteArray("/desktop/v1/upload/r%C3%A9sum%C3%A9%201.pdf"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(request.header("Content-Length"), QByteArray("1024"));
    EXPECT_EQ(request.body, QByteArray(1024, 'x'));
}

TEST(Operations, AcceptListsAndContentTypeValues)
{
    using Send = Ops::V1_sendConversationMessage::AcceptableContentType;
    using List = Ops::V1_listConversations::AcceptableContentType;

    EXPECT_EQ(Send::fromRawValue(QStringLiteral("Text/Event-Stream")).kind(), Send::Case::textEventStream);
    EXPECT_EQ(List::fromRawValue(QStringLiteral("APPLICATION/json")).kind(), List::Case::json);
    EXPECT_EQ(List::fromRawValue(QStringLiteral("text/event-stream")).kind(), List::Case::other);
    const List plain = List::fromRawValue(QStringLiteral("Text/Plain"));
    EXPECT_EQ(plain.kind(), List::Case::other);
    EXPECT_EQ(plain.rawValue(), QStringLiteral("Text/Plain"));
    // Equal by text alone.
    EXPECT_EQ(List::other(QStringLiteral("application/json")), List(List::Case::json));
    EXPECT_EQ(hashValue(List::other(QStringLiteral("application/json"))), hashValue(List(List::Case::json)));
    EXPECT_NE(List::other(QStringLiteral("APPLICATION/JSON")), List(List::Case::json));

    ASSERT_EQ(Send::allCases().size(), 2u);
    EXPECT_EQ(Send::allCases()[0].kind(), Send::Case::textEventStream);
    ASSERT_EQ(List::allCases().size(), 1u);

    // A list that is not the default is written with its qualities.
    OperationsFixture f;
    f.server.enqueue(answer(204, "", ""));
    Ops::V1_deleteConversation::Input input{.path = {QStringLiteral("c1")}, .headers = {}};
    input.headers.accept = {{List::other(QStringLiteral("application/problem+json")), 500}, {List::Case::json, 1000}};
    vx::test::resultOf(f.client.v1_deleteConversation(input));
    EXPECT_EQ(f.server.requests().at(0).header("Accept"), QByteArray("application/problem+json; q=0.500, application/json"));
}

TEST(Operations, OutputsCompareAndHashByValue)
{
    using Output = Ops::V1_abortConversationMessage::Output;
    const Output notFound{Output::NotFound{}};
    const Output conflict{Output::Conflict{}};
    EXPECT_EQ(notFound, Output{Output::NotFound{}});
    EXPECT_NE(notFound, conflict);
    EXPECT_NE(hashValue(notFound), hashValue(conflict));
    EXPECT_EQ(Output::NotFound::Body::JsonPayload::rawValue(), "NOT_FOUND");
    EXPECT_EQ(Output::Conflict::Body::JsonPayload().toJson(), Json("NOTHING_TO_ABORT"));

    // A streamed body compares by identity.
    const Body stream = Body::fromBytes("x");
    using Send = Ops::V1_sendConversationMessage::Output;
    EXPECT_EQ(Send{Send::Created{{stream}}}, Send{Send::Created{{stream}}});
    EXPECT_NE(Send{Send::Created{{stream}}}, Send{Send::Created{{Body::fromBytes("x")}}});
}

TEST(Operations, SendReturnsAtTheResponseHeadAndTheFirstEventArrivesBeforeTheRest)
{
    OperationsFixture f;
    // The second event comes a minute later: long after the first has been read.
    ScriptedResponse answer =
        ScriptedResponse::eventStream({{0, "data: {\"type\":\"start\"}\n\n"}, {60000, "data: {\"type\":\"finish\"}\n\n"}});
    answer.status = 201;
    f.server.enqueue(answer);
    QElapsedTimer elapsed;
    elapsed.start();
    Ops::V1_sendConversationMessage::Input input{.path = {QStringLiteral("c1")}, .headers = {}, .body = {{userMessage()}}};
    auto output = vx::test::resultOf(f.client.v1_sendConversationMessage(input));
    ASSERT_TRUE(output.created());
    ServerSentEventStream events(output.created()->body.textEventStream);
    const auto first = vx::test::resultOf(events.next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data, QByteArray("{\"type\":\"start\"}"));
    // Guards against an implementation that waits for the whole answer: the rest is 60 s away.
    EXPECT_LT(elapsed.elapsed(), 30000);
    // Dropping the stream here abandons the rest of the answer.
}
