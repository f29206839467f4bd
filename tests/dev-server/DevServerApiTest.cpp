// The development server's contract, read by the application's own API client: every
// operation and documented status, the refusals, the faults on demand, and the streamed
// answers with their tool calls.
#include "core/crypto/Base64Url.h"
#include "core/ids/ObjectId.h"
#include "core/json/JsonCoding.h"
#include "dev-server/answers/DocumentEmbeddings.h"
#include "dev-server/identity/IssuedTokens.h"
#include "tests/dev-server/DevServerClient.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>

#include <functional>

using namespace vx;
using namespace vx::test;
using vx::devserver::DevServer;
using vx::devserver::DevServerOptions;

namespace Ops = vx::Operations;

namespace {

class DevServerInstallationIdOnMainThread : public ::testing::Environment {
public:
    void SetUp() override { installationId(); }
};
const auto* const devServerEnvironment = ::testing::AddGlobalTestEnvironment(new DevServerInstallationIdOnMainThread);

DevServerOptions fastOptions()
{
    DevServerOptions options;
    options.paceMs = 1;
    options.slowPaceMs = 200;
    return options;
}

// The case an output answered, by name, or "undocumented <status>".
template <typename Output>
QString caseOf(const Output& output, std::initializer_list<const char*> names)
{
    if (const auto* undocumented = output.undocumented())
        return QStringLiteral("undocumented %1").arg(undocumented->statusCode);
    return QString::fromLatin1(std::data(names)[std::size_t(output.kind())]);
}

struct DevServerApi {
    explicit DevServerApi(DevServerOptions options = fastOptions()) : server(std::move(options)) {}

    DevServer server;
    DevServerClient api{server};
    const Client& client = api.client;

    QString create() { return resultOf(client.v1_createConversation({})).created()->body.json.id; }
    Ops::V1_sendConversationMessage::Output send(const QString& conversation, const QString& text)
    {
        Ops::V1_sendConversationMessage::Input input{
            .path = {conversation}, .headers = {}, .body = {{userMessage(QStringLiteral("msg_user"), text)}}};
        return resultOf(client.v1_sendConversationMessage(input));
    }
    AnswerReader stream(const QString& conversation, const QString& text)
    {
        auto output = send(conversation, text);
        EXPECT_TRUE(output.created())
            << caseOf(output, {"created", "badRequest", "notFound", "conflict", "tooManyRequests"}).toStdString();
        return AnswerReader(output.created()->body.textEventStream);
    }
    QString abort(const QString& conversation)
    {
        return caseOf(resultOf(client.v1_abortConversationMessage({.path = {conversation}, .headers = {}})),
                      {"noContent", "notFound", "conflict"});
    }
    QString addToolOutput(const QString& conversation, const QByteArray& body)
    {
        return caseOf(resultOf(client.v1_addToolOutput({.path = {conversation}, .headers = {}, .body = {toolOutput(body)}})),
                      {"noContent", "notFound", "conflict"});
    }
    std::vector<API::ChatMessage> history(const QString& conversation)
    {
        auto output = resultOf(client.v1_getConversation({.path = {conversation}, .headers = {}}));
        EXPECT_TRUE(output.ok());
        return output.ok() ? output.ok()->body.json : std::vector<API::ChatMessage>{};
    }
};

Components::Schemas::Document embeddedDocument(const char* hash, const char* path, std::vector<float> embedding)
{
    Json chunk{{"index", "chunk_0"}, {"embedding", Json::array()}};
    for (float value : embedding)
        chunk["embedding"].push_back(value);
    const Json document{{"fileHash", hash},
                        {"filePath", path},
                        {"fileSize", 12},
                        {"createdAt", "2025-01-31T09:30:00.250Z"},
                        {"modifiedAt", "2025-02-01T10:00:00.000Z"},
                        {"chunks", Json::array({chunk})}};
    return Components::Schemas::Document::decode(json::Decoder(document));
}

} // namespace

TEST(DevServerApi, EveryOperationAnswersWithItsDocumentedCases)
{
    DevServerApi f;
    const QString unknown = QStringLiteral("conv_unknown");
    const QString id = f.create();

    struct Row {
        const char* name;
        QByteArray fault;
        std::function<QString()> call;
        QString expected;
    };
    const std::vector<Row> rows = {
        {"list",
         {},
         [&] { return QStringLiteral("ok %1").arg(resultOf(f.client.v1_listConversations({})).ok()->body.json.size()); },
         "ok 1"},
        {"get a new conversation", {}, [&] { return QStringLiteral("ok %1").arg(f.history(id).size()); }, "ok 0"},
        {"get unknown",
         {},
         [&] {
             return caseOf(resultOf(f.client.v1_getConversation({.path = {unknown}, .headers = {}})), {"ok", "notFound"});
         },
         "notFound"},
        {"rename",
         {},
         [&] {
             auto output =
                 resultOf(f.client.v1_renameConversation({.path = {id}, .headers = {}, .body = {{QStringLiteral("Trip")}}}));
             return QStringLiteral("ok ") + output.ok()->body.json.title.value_or(QString());
         },
         "ok Trip"},
        {"rename unknown",
         {},
         [&] {
             return caseOf(resultOf(f.client.v1_renameConversation(
                               {.path = {unknown}, .headers = {}, .body = {{QStringLiteral("x")}}})),
                           {"ok", "notFound"});
         },
         "notFound"},
        {"delete unknown",
         {},
         [&] {
             return caseOf(resultOf(f.client.v1_deleteConversation({.path = {unknown}, .headers = {}})),
                           {"noContent", "notFound"});
         },
         "notFound"},
        {"send unknown",
         {},
         [&] {
             return caseOf(f.send(unknown, QStringLiteral("hi")),
                           {"created", "badRequest", "notFound", "conflict", "tooManyRequests"});
         },
         "notFound"},
        {"send over the usage limit", "usage-limit",
         [&] {
             return caseOf(f.send(id, QStringLiteral("hi")),
                           {"created", "badRequest", "notFound", "conflict", "tooManyRequests"});
         },
         "tooManyRequests"},
        {"send with a bad timestamp", "invalid-timestamp",
         [&] {
             return caseOf(f.send(id, QStringLiteral("hi")),
                           {"created", "badRequest", "notFound", "conflict", "tooManyRequests"});
         },
         "badRequest"},
        {"abort unknown", {}, [&] { return f.abort(unknown); }, "notFound"},
        {"abort with nothing running", {}, [&] { return f.abort(id); }, "conflict"},
        {"tool output unknown",
         {},
         [&] { return f.addToolOutput(unknown, R"({"toolCallId":"call_1","toolName":"readFile","errorText":"No."})"); },
         "notFound"},
        {"tool output nothing waits for",
         {},
         [&] { return f.addToolOutput(id, R"({"toolCallId":"call_1","toolName":"readFile","output":{"url":"u"}})"); },
         "conflict"},
        {"upload embeddings",
         {},
         [&] {
             auto output = resultOf(f.client.v1_documentsUploadEmbeddings(
                 {.headers = {}, .body = {{{embeddedDocument("h1", "/d/a.txt", {0.5f, -1.0f})}}}}));
             const auto& created = output.created()->body.json;
             return QStringLiteral("created %1/%2 %3")
                 .arg(created.fulfilled.size())
                 .arg(created.rejected.size())
                 .arg(created.fulfilled.at(0).filePath);
         },
         "created 1/0 /d/a.txt"},
        {"upload over the rate limit", "rate-limit",
         [&] {
             return caseOf(resultOf(f.client.v1_upload(
                               {.path = {QStringLiteral("a.txt")}, .headers = {}, .body = {http::Body::fromBytes("x")}})),
                           {"created", "serviceUnavailable"});
         },
         "serviceUnavailable"},
        {"update required", "update-required", [&] { return caseOf(resultOf(f.client.v1_listConversations({})), {"ok"}); },
         "undocumented 424"},
        {"delete",
         {},
         [&] {
             return caseOf(resultOf(f.client.v1_deleteConversation({.path = {id}, .headers = {}})),
                           {"noContent", "notFound"});
         },
         "noContent"},
        {"get deleted",
         {},
         [&] {
             return caseOf(resultOf(f.client.v1_getConversation({.path = {id}, .headers = {}})), {"ok", "notFound"});
         },
         "notFound"},
    };
    for (const Row& row : rows) {
        *f.api.fault = row.fault;
        EXPECT_EQ(row.call(), row.expected) << row.name;
    }
}

TEST(DevServerApi, RefusesRequestsWithoutAnIssuedUnexpiredToken)
{
    DevServerApi f;
    for (const QString& token :
         {QString(), QStringLiteral("forged.token.value"), f.server.mintAccessToken() + QLatin1Char('x')}) {
        *f.api.token = token;
        EXPECT_EQ(caseOf(resultOf(f.client.v1_listConversations({})), {"ok"}), QStringLiteral("undocumented 401"))
            << token.toStdString();
    }

    devserver::IssuedTokens tokens;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    tokens.addAccessToken(QStringLiteral("a"), QStringLiteral("s1"), now.addSecs(60));
    tokens.addRefreshToken(QStringLiteral("r"), QStringLiteral("s1"), now.addSecs(600));
    EXPECT_TRUE(tokens.acceptsAccessToken(QStringLiteral("a"), now));
    EXPECT_FALSE(tokens.acceptsAccessToken(QStringLiteral("a"), now.addSecs(61)));
    tokens.endSession(QStringLiteral("s1"));
    EXPECT_FALSE(tokens.acceptsAccessToken(QStringLiteral("a"), now));
    EXPECT_FALSE(tokens.redeemRefreshToken(QStringLiteral("r"), now));
}

TEST(DevServerApi, AStreamedAnswerFoldsIntoTheMessageAndJoinsTheHistory)
{
    DevServerApi f;
    const QString id = f.create();
    AnswerReader reader = f.stream(id, QStringLiteral("Hello there"));
    const ReadAnswer& answer = reader.read();
    EXPECT_FALSE(answer.endedEarly);
    EXPECT_TRUE(answer.builder.done());
    EXPECT_FALSE(answer.builder.error());
    EXPECT_EQ(answer.chunkTypes.front(), QStringLiteral("start"));
    EXPECT_EQ(answer.chunkTypes.back(), QStringLiteral("finish"));
    EXPECT_TRUE(answer.text().contains(QStringLiteral("You wrote: \"Hello there\""))) << answer.text().toStdString();

    // The history holds both messages, readable by the client; the title comes from the text.
    const auto history = f.history(id);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, QStringLiteral("msg_user"));
    EXPECT_EQ(history[1].id, answer.builder.build()->id);
    EXPECT_EQ(history[1].role, ChatMessageRole::assistant);
    const auto listed = resultOf(f.client.v1_listConversations({})).ok()->body.json;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, QStringLiteral("Hello there"));
    EXPECT_TRUE(listed[0].lastActivity);
}

TEST(DevServerApi, WhileAnAnswerStreamsASecondSendConflictsAndAbortEndsIt)
{
    DevServerApi f;
    const QString id = f.create();
    *f.api.fault = "slow-stream";
    AnswerReader reader = f.stream(id, QStringLiteral("Tell me something long"));
    *f.api.fault = "";
    EXPECT_EQ(
        caseOf(f.send(id, QStringLiteral("again")), {"created", "badRequest", "notFound", "conflict", "tooManyRequests"}),
        QStringLiteral("conflict"));
    EXPECT_EQ(f.abort(id), QStringLiteral("noContent"));
    const ReadAnswer& answer = reader.read();
    EXPECT_TRUE(answer.builder.aborted());
    EXPECT_EQ(answer.chunkTypes.back(), QStringLiteral("abort"));
    EXPECT_EQ(f.abort(id), QStringLiteral("conflict"));
    // The conversation takes the next message.
    EXPECT_TRUE(f.stream(id, QStringLiteral("after")).read().builder.done());
}

TEST(DevServerApi, AClientToolCallWaitsForItsOutputAndTheAnswerContinuesWithIt)
{
    struct Case {
        const char* userText;
        const char* toolName;
        QByteArray output; // "%1": the call id
        const char* expectedText;
    };
    const std::vector<Case> cases = {
        {"Which windows are open?", "getOnScreenWindowList",
         R"({"toolCallId":"%1","toolName":"getOnScreenWindowList","output":{"result":"<windows><window title=\"Fixture Editor\"/><window title=\"Mail\"/></windows>","timestamp":1}})",
         "I can see these windows: Fixture Editor, Mail."},
        {"Please read the file ~/notes/todo.txt", "readFile",
         R"({"toolCallId":"%1","toolName":"readFile","errorText":"File reading was denied by user."})",
         "The tool readFile failed: File reading was denied by user."},
        {"List folder /tmp/work", "listDirectory",
         R"({"toolCallId":"%1","toolName":"listDirectory","output":{"items":[{"name":"a.txt","path":"/tmp/work/a.txt","type":"file","modifiedAt":0}]}})",
         "The folder holds a.txt."},
    };
    for (const Case& test : cases) {
        DevServerApi f;
        const QString id = f.create();
        AnswerReader reader = f.stream(id, QString::fromUtf8(test.userText));
        const ReadAnswer& first = reader.read(true);
        ASSERT_TRUE(first.toolCall) << test.userText;
        const QString callId = first.toolCall->toolCallId();
        EXPECT_EQ(first.toolCall->envelope.toolName, QString::fromLatin1(test.toolName));
        // Nothing more comes until the output is posted; another call id does not match.
        EXPECT_EQ(f.addToolOutput(id, QByteArray(test.output).replace("%1", "call_other")), QStringLiteral("conflict"));
        EXPECT_EQ(f.addToolOutput(id, QByteArray(test.output).replace("%1", callId.toUtf8())), QStringLiteral("noContent"));
        const ReadAnswer& rest = reader.read();
        EXPECT_TRUE(rest.builder.done());
        EXPECT_TRUE(rest.text().endsWith(QString::fromUtf8(test.expectedText))) << rest.text().toStdString();
        EXPECT_EQ(f.addToolOutput(id, QByteArray(test.output).replace("%1", callId.toUtf8())), QStringLiteral("conflict"));
    }
    // The read-file call names the path written in the message.
    DevServerApi f;
    AnswerReader reader = f.stream(f.create(), QStringLiteral("read file ~/notes/todo.txt."));
    const auto call = reader.read(true).toolCall;
    ASSERT_TRUE(call);
    const auto* input = std::get_if<Components::Schemas::ToolReadFileInput>(&call->payload.value());
    ASSERT_TRUE(input);
    EXPECT_EQ(input->input.path, QStringLiteral("~/notes/todo.txt"));
}

TEST(DevServerApi, SearchDocumentsRunsOnTheServerOverTheUploadedEmbeddings)
{
    DevServerApi f;
    const QString question = QStringLiteral("Search documents for the budget");
    // The query vector is a function of the text alone: a document holding it ranks first.
    devserver::DocumentEmbeddings probe;
    probe.add(Json{{"fileHash", "p"},
                   {"filePath", "/p"},
                   {"chunks", Json::array({Json{{"index", "chunk_0"}, {"embedding", {0.f, 0.f, 0.f, 0.f}}}})}});
    const std::vector<float> query = probe.queryVector(question);
    ASSERT_EQ(query.size(), 4u);
    std::vector<float> opposite;
    for (float value : query)
        opposite.push_back(-value);

    auto uploaded =
        resultOf(f.client.v1_documentsUploadEmbeddings({.headers = {},
                                                        .body = {{{embeddedDocument("far", "/docs/far.txt", opposite),
                                                                   embeddedDocument("near", "/docs/near.txt", query)}}}}));
    ASSERT_TRUE(uploaded.created());
    EXPECT_EQ(uploaded.created()->body.json.fulfilled.size(), 2u);

    AnswerReader reader = f.stream(f.create(), question);
    const ReadAnswer& answer = reader.read();
    EXPECT_TRUE(answer.builder.done());
    EXPECT_TRUE(answer.text().contains(
        QStringLiteral("The closest passages are in /docs/near.txt (chunk_0), /docs/far.txt (chunk_0)")))
        << answer.text().toStdString();
    // A server tool: its input and output both arrive in the stream, nothing is asked of the client.
    EXPECT_EQ(std::count(answer.chunkTypes.begin(), answer.chunkTypes.end(), QStringLiteral("tool-output-available")), 1);
}

TEST(DevServerApi, StreamFaultsReachTheReader)
{
    DevServerApi f;
    const QString id = f.create();
    *f.api.fault = "error-chunk";
    AnswerReader failing = f.stream(id, QStringLiteral("hi"));
    const ReadAnswer& failed = failing.read();
    EXPECT_EQ(failed.builder.error(), QStringLiteral("The development server was asked to fail this answer."));

    *f.api.fault = "cut-stream";
    AnswerReader cut = f.stream(id, QStringLiteral("hi"));
    const ReadAnswer& cutAnswer = cut.read();
    EXPECT_FALSE(cutAnswer.builder.done());
    EXPECT_TRUE(cutAnswer.endedEarly);
    // The cut answer is over: the next message is taken.
    *f.api.fault = "";
    EXPECT_TRUE(f.stream(id, QStringLiteral("again")).read().builder.done());
}

TEST(DevServerApi, AnUploadedFileIsServedBackAtItsURL)
{
    DevServerApi f;
    auto output = resultOf(f.client.v1_upload(
        {.path = {QStringLiteral("Notes 1.txt")}, .headers = {}, .body = {http::Body::fromBytes("hello, file")}}));
    ASSERT_TRUE(output.created());
    const QUrl url(output.created()->body.json.url);
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));

    QNetworkAccessManager network;
    auto fetch = [&network](QUrl address) -> QCoro::Task<std::pair<int, QByteArray>> {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
        co_await reply.get();
        co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    };
    const auto [status, body] = resultOf(fetch(url));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, QByteArray("hello, file"));
    QUrl other = url;
    other.setPath(url.path().replace(QStringLiteral("file_"), QStringLiteral("file_x")));
    EXPECT_EQ(resultOf(fetch(other)).first, 404);
}

namespace {

// The session an access token of the server belongs to ("sid" in its payload).
QString sessionOf(const QString& token)
{
    const auto payload = decodeBase64URLSafe(token.section(QLatin1Char('.'), 1, 1));
    return QString::fromStdString(json::parse(payload.value_or(QByteArray()))["sid"].get<std::string>());
}

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray type;
    QByteArray sniffing;
    QByteArray disposition;
};

QCoro::Task<Fetched> fetch(QNetworkAccessManager& network, QUrl address)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    co_return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                      reply->rawHeader("Content-Type"), reply->rawHeader("X-Content-Type-Options"),
                      reply->rawHeader("Content-Disposition")};
}

} // namespace

// Whoever else signs in (any local user can reach the server) sees none of another session's
// conversations or files; an uploaded page is never shown as a page.
TEST(DevServerApi, EachSessionHasItsOwnConversationsAndUploads)
{
    DevServerApi mine;
    const QString id = mine.create();
    AnswerReader reader = mine.stream(id, QStringLiteral("Hello there"));
    ASSERT_TRUE(reader.read().builder.done());
    auto uploaded = resultOf(mine.client.v1_upload({.path = {QStringLiteral("page.html")},
                                                    .headers = {},
                                                    .body = {http::Body::fromBytes("<script>alert(1)</script>")}}));
    ASSERT_TRUE(uploaded.created());
    const QUrl file(uploaded.created()->body.json.url);

    DevServerClient other(mine.server);
    const Client& client = other.client;
    EXPECT_EQ(QStringLiteral("ok %1").arg(resultOf(client.v1_listConversations({})).ok()->body.json.size()),
              QStringLiteral("ok 0"));
    struct Row {
        const char* name;
        std::function<QString()> call;
    };
    const std::vector<Row> rows = {
        {"get",
         [&] {
             return caseOf(resultOf(client.v1_getConversation({.path = {id}, .headers = {}})), {"ok", "notFound"});
         }},
        {"rename",
         [&] {
             return caseOf(resultOf(client.v1_renameConversation(
                               {.path = {id}, .headers = {}, .body = {{QStringLiteral("Mine now")}}})),
                           {"ok", "notFound"});
         }},
        {"send",
         [&] {
             Ops::V1_sendConversationMessage::Input input{
                 .path = {id}, .headers = {}, .body = {{userMessage(QStringLiteral("msg_other"), QStringLiteral("hi"))}}};
             return caseOf(resultOf(client.v1_sendConversationMessage(input)),
                           {"created", "badRequest", "notFound", "conflict", "tooManyRequests"});
         }},
        {"abort",
         [&] {
             return caseOf(resultOf(client.v1_abortConversationMessage({.path = {id}, .headers = {}})),
                           {"noContent", "notFound", "conflict"});
         }},
        {"tool output",
         [&] {
             return caseOf(resultOf(client.v1_addToolOutput(
                               {.path = {id},
                                .headers = {},
                                .body = {toolOutput(R"({"toolCallId":"c","toolName":"readFile","errorText":"x"})")}})),
                           {"noContent", "notFound", "conflict"});
         }},
        {"delete",
         [&] {
             return caseOf(resultOf(client.v1_deleteConversation({.path = {id}, .headers = {}})), {"noContent", "notFound"});
         }},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.call(), QStringLiteral("notFound")) << row.name;

    // The owner's conversation is as it was.
    const auto listed = resultOf(mine.client.v1_listConversations({})).ok()->body.json;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, QStringLiteral("Hello there"));
    EXPECT_EQ(mine.history(id).size(), 2u);

    // The file comes back as a download, its type never guessed from its bytes.
    QNetworkAccessManager network;
    const Fetched served = resultOf(fetch(network, file));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, QByteArray("<script>alert(1)</script>"));
    EXPECT_EQ(served.sniffing, QByteArray("nosniff"));
    EXPECT_TRUE(served.disposition.startsWith("attachment")) << served.disposition.toStdString();

    // Once its session signs out, the session's files are gone with it.
    const QUrl logout(mine.server.userManagementBase().toString() + QStringLiteral("/sessions/logout?session_id=")
                      + sessionOf(*mine.api.token));
    resultOf(fetch(network, logout));
    EXPECT_EQ(resultOf(fetch(network, file)).status, 404);
}

// With a state folder, a restarted server is the same server to a signed-in application: its
// tokens are good, its conversations, their messages and the uploads are there. The folder is
// the user's alone and holds no token itself.
TEST(DevServerApi, AStateFolderKeepsSessionsConversationsAndUploadsAcrossARestart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    DevServerOptions options = fastOptions();
    options.stateFolder = QDir(home.path()).filePath(QStringLiteral("state"));
    QString token;
    QString id;
    QString filePath;
    QNetworkAccessManager network;
    {
        DevServerApi before(options);
        token = *before.api.token;
        id = before.create();
        AnswerReader reader = before.stream(id, QStringLiteral("Hello there"));
        ASSERT_TRUE(reader.read().builder.done());
        auto uploaded = resultOf(before.client.v1_upload(
            {.path = {QStringLiteral("notes.txt")}, .headers = {}, .body = {http::Body::fromBytes("hello, file")}}));
        ASSERT_TRUE(uploaded.created());
        filePath = QUrl(uploaded.created()->body.json.url).path();
    }

    DevServerApi after(options);
    *after.api.token = token;
    const auto listed = resultOf(after.client.v1_listConversations({}));
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.ok()->body.json.size(), 1u);
    EXPECT_EQ(listed.ok()->body.json[0].id, id);
    EXPECT_EQ(listed.ok()->body.json[0].title, QStringLiteral("Hello there"));
    EXPECT_EQ(after.history(id).size(), 2u);
    QUrl file = after.server.apiOrigin();
    file.setPath(filePath);
    const Fetched fetched = resultOf(fetch(network, file));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, QByteArray("hello, file"));

    const QDir state(options.stateFolder);
    EXPECT_EQ(QFileInfo(state.path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& name : state.entryList(QDir::Files)) {
        EXPECT_EQ(QFileInfo(state.filePath(name)).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << name.toStdString();
        QFile kept(state.filePath(name));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_FALSE(kept.readAll().contains(token.toUtf8())) << name.toStdString();
    }

    // Without the folder, a server starts with nothing.
    DevServerApi fresh;
    *fresh.api.token = token;
    EXPECT_FALSE(resultOf(fresh.client.v1_listConversations({})).ok());
}
