#include "api/client/Api.h"
#include "api/middleware/Middlewares.h"
#include "api/schemas/Conversation.h"
#include "core/ids/ObjectId.h"
#include "api/runtime/Converter.h"
#include "core/json/Iso8601.h"
#include "platform/http/linux/NetworkTransport.h"
#include "tests/support/TaskResults.h"
#include "tests/support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QTemporaryFile>

#include <atomic>

using namespace vx;
using namespace vx::http;
using namespace vx::json;
using Components::Schemas::Conversation;
using vx::test::ScriptedHttpServer;
using vx::test::ScriptedResponse;

namespace {

// A wrapper in the shape of the server API's, over the given client: list conversations,
// failing with CaselessError.
QCoro::Task<std::vector<Conversation>> listConversations(const Client& client)
{
    const Client* shared = &client;
    return API::wrapped<API::CaselessError>([shared]() -> QCoro::Task<std::vector<Conversation>> {
        Operations::V1_listConversations::Input input; // named: g++ 12 destroys an aggregate temporary twice
        const auto output = co_await shared->v1_listConversations(std::move(input));
        if (const auto* ok = output.ok())
            co_return std::vector<Conversation>(ok->body.json);
        API::failUndocumented<API::CaselessError>(output.undocumented()->statusCode);
    });
}

// A wrapper that posts a JSON body: rename a conversation.
QCoro::Task<void> rename(const Client& client, QString id, Json body)
{
    const Client* shared = &client;
    return API::wrapped<API::CaselessError>([shared, id, body]() -> QCoro::Task<void> {
        // Named: g++ 12 destroys a capturing closure written inside co_await twice.
        auto serializer = [id, body] {
            Request request{"PUT", converter::renderPath("/desktop/v1/conversations/{}/rename", {id}), {}};
            converter::setAcceptHeader(request.headerFields, {{"application/json"}});
            Body encoded = converter::setJsonBody(body, request.headerFields, "application/json; charset=utf-8");
            return RequestWithBody{std::move(request), std::move(encoded)};
        };
        auto deserializer = [](Response response, std::optional<Body>) -> QCoro::Task<int> { co_return response.status; };
        const int status = co_await shared->client().send<int>(QStringLiteral("v1.rename_conversation"), std::any(),
                                                               std::move(serializer), std::move(deserializer));
        if (status != 200)
            API::failUndocumented<API::CaselessError>(status);
    });
}

QString errorText(std::function<void()> call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.localizedDescription();
    }
    return QStringLiteral("no error");
}

// The installation identifier is made once per process with OpenSSL's random generator.
// Made here on the main thread, it leaves no per-thread generator state on the API's
// background thread, which lives until exit and would show as a leak.
class ClientInstallationIdOnMainThread : public ::testing::Environment {
public:
    void SetUp() override { installationId(); }
};
const auto* const installationIDEnvironment = ::testing::AddGlobalTestEnvironment(new ClientInstallationIdOnMainThread);

struct ClientFixture {
    ScriptedHttpServer server;
    std::atomic<int> updateChecks = 0;
    std::atomic<int> tokenRequests = 0;
    bool signedIn = true;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    Client client{UniversalClient(server.url(), transport,
                                  {std::make_shared<AuthenticationMiddleware>([this]() -> QCoro::Task<QString> {
                                       ++tokenRequests;
                                       if (!signedIn)
                                           throw Error(QStringLiteral("No credentials stored."));
                                       co_return QStringLiteral("token-%1").arg(tokenRequests.load());
                                   }),
                                   std::make_shared<API::UpdateCheckMiddleware>([this] { ++updateChecks; }),
                                   std::make_shared<API::InstallationIdMiddleware>()})};
};

} // namespace

TEST(APIClient, EveryRequestCarriesTheTokenAndTheInstallationIDOnce)
{
    ClientFixture f;
    f.server.enqueue(ScriptedResponse::json(200, "[]"));
    f.server.enqueue(ScriptedResponse::json(200, "[]"));
    EXPECT_TRUE(vx::test::resultOf(listConversations(f.client)).empty());
    EXPECT_TRUE(vx::test::resultOf(listConversations(f.client)).empty());

    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, QByteArray("GET"));
    EXPECT_EQ(requests[0].target, QByteArray("/desktop/v1/conversations"));
    EXPECT_EQ(requests[0].header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(requests[0].header("Authorization"), QByteArray("Bearer token-1"));
    // The token is asked for anew for each request.
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer token-2"));
    EXPECT_EQ(requests[0].header("X-Installation-Id"), installationId().toUtf8());
    EXPECT_TRUE(installationId().startsWith(QStringLiteral("ins_")));
}

TEST(APIClient, MiddlewaresReplaceHeadersOfTheSameName)
{
    // An outer step that sets both headers before the chain's own middlewares.
    class Presetting final : public ClientMiddleware {
    public:
        QString typeName() const override { return QStringLiteral("Presetting"); }
        QCoro::Task<ResponseWithBody> intercept(Request request, std::optional<Body> body, QUrl baseURL, QString,
                                                NextStep next) override
        {
            request.headerFields.append("authorization", "Basic old");
            request.headerFields.append("x-installation-id", "ins_old");
            request.headerFields.append("Authorization", "Bearer older");
            co_return co_await next(std::move(request), std::move(body), std::move(baseURL));
        }
    };
    ScriptedHttpServer server;
    server.enqueue(ScriptedResponse::json(200, "[]"));
    Client client{UniversalClient(
        server.url(), std::make_shared<NetworkTransport>(),
        {std::make_shared<Presetting>(),
         std::make_shared<AuthenticationMiddleware>([]() -> QCoro::Task<QString> { co_return QStringLiteral("t"); }),
         std::make_shared<API::UpdateCheckMiddleware>(nullptr), std::make_shared<API::InstallationIdMiddleware>()})};
    vx::test::resultOf(listConversations(client));

    const auto request = server.requests().at(0);
    int authorization = 0, installation = 0;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0) {
            ++authorization;
            EXPECT_EQ(value, QByteArray("Bearer t"));
        }
        if (name.compare("x-installation-id", Qt::CaseInsensitive) == 0) {
            ++installation;
            EXPECT_EQ(value, installationId().toUtf8());
        }
    }
    EXPECT_EQ(authorization, 1);
    EXPECT_EQ(installation, 1);
}

TEST(APIClient, Status424StartsOneUpdateCheckAndFailsAsUndocumented)
{
    ClientFixture f;
    f.server.enqueue(ScriptedResponse::json(424, R"("UPGRADE_REQUIRED")"));
    EXPECT_EQ(errorText([&] { vx::test::resultOf(listConversations(f.client)); }), QStringLiteral("Error: HTTP 424"));
    QCoreApplication::processEvents(); // the check runs later, on the main thread
    EXPECT_EQ(f.updateChecks, 1);

    f.server.enqueue(ScriptedResponse::json(500, "{}"));
    EXPECT_EQ(errorText([&] { vx::test::resultOf(listConversations(f.client)); }), QStringLiteral("Error: HTTP 500"));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.updateChecks, 1);
}

TEST(APIClient, WithoutATokenNothingIsSentAndTheCauseNamesTheMiddleware)
{
    ClientFixture f;
    f.signedIn = false;
    EXPECT_EQ(errorText([&] { vx::test::resultOf(listConversations(f.client)); }),
              QStringLiteral("Error: Client encountered an error invoking the operation \"v1.list_conversations\", "
                             "caused by \"Middleware of type 'AuthenticationMiddleware' threw an error.\", underlying "
                             "error: No credentials stored.."));
    EXPECT_EQ(f.server.connectionCount(), 0);
    EXPECT_TRUE(f.server.requests().empty());
}

TEST(APIClient, ATransportFailureIsReportedThroughTheWrapper)
{
    ClientFixture f;
    Client unreachable{
        UniversalClient(QUrl(QStringLiteral("http://127.0.0.1:1")), f.transport, f.client.client().middlewares())};
    const QString text = errorText([&] { vx::test::resultOf(listConversations(unreachable)); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Error: Client encountered an error invoking the operation "
                                               "\"v1.list_conversations\", caused by \"Transport threw an error.\", "
                                               "underlying error: ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    EXPECT_FALSE(text.contains(QStringLiteral("token")));
}

TEST(APIClient, ResponseDatesNeedFractionalSeconds)
{
    ClientFixture f;
    f.server.enqueue(ScriptedResponse::json(200, R"([{"id":"c1","created_at":"2025-01-31T09:30:00.250Z"}])"));
    f.server.enqueue(ScriptedResponse::json(200, R"([{"id":"c1","created_at":"2025-01-31T09:30:00Z"}])"));
    const auto conversations = vx::test::resultOf(listConversations(f.client));
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(QString::fromLatin1(json::iso8601::format(conversations[0].createdAt)),
              QStringLiteral("2025-01-31T09:30:00.250Z"));
    EXPECT_EQ(errorText([&] { vx::test::resultOf(listConversations(f.client)); }),
              QStringLiteral("Error: Client encountered an error invoking the operation \"v1.list_conversations\", "
                             "caused by \"Unknown\", underlying error: Expected date string to be ISO8601-formatted.."));
}

TEST(APIClient, RequestBodiesArePrettyPrintedWithSortedKeys)
{
    ClientFixture f;
    f.server.enqueue(ScriptedResponse::json(200, "{}"));
    Json body = Json::object();
    body["title"] = "Trip / plans";
    body["b"] = 1.0;
    body["a"] = Json::array({0.5});
    vx::test::resultOf(rename(f.client, QStringLiteral("a b"), body));
    const auto request = f.server.requests().at(0);
    EXPECT_EQ(request.target, QByteArray("/desktop/v1/conversations/a%20b/rename"));
    const QByteArray expected = "{\n  \"a\" : [\n    0.5\n  ],\n  \"b\" : 1,\n  \"title\" : \"Trip \\/ plans\"\n}";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(expected.size()));
}

TEST(APIClient, AWrapperNeverWrapsItsOwnErrorTwice)
{
    const QString text = errorText([] {
        vx::test::resultOf(API::wrapped<API::CaselessError>([]() -> QCoro::Task<int> {
            throw API::CaselessError::unknown(std::make_exception_ptr(API::UndocumentedError(409)));
            co_return 0;
        }));
    });
    EXPECT_EQ(text, QStringLiteral("Error: HTTP 409"));
    const QString wrapped = errorText([] {
        vx::test::resultOf(API::wrapped<API::CaselessError>([]() -> QCoro::Task<int> {
            throw Error(QStringLiteral("boom"));
            co_return 0;
        }));
    });
    EXPECT_EQ(wrapped, QStringLiteral("Error: boom"));
}

TEST(APIClient, TheSharedClientIsBuiltOnceFromTheInformationDictionary)
{
    ScriptedHttpServer server;
    QTemporaryFile info;
    ASSERT_TRUE(info.open());
    info.write(QStringLiteral(R"({"API_ORIGIN":"%1"})").arg(server.url().toString(QUrl::StripTrailingSlash)).toUtf8());
    info.flush();
    qputenv("VEXTARO_INFO_FILE", info.fileName().toLocal8Bit());

    int checks = 0;
    const auto tokenProvider = API::installAccessTokenProvider([]() -> QCoro::Task<QString> {
        EXPECT_TRUE(Executor::main().isCurrent()); // the sign-in state lives on the main thread
        co_return QStringLiteral("shared-token");
    });
    API::installUpdateCheck([&] { ++checks; });

    const Client& first = API::client();
    const Client& second = API::client();
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.client().middlewares().size(), 3u);
    EXPECT_EQ(first.client().middlewares()[0]->typeName(), QStringLiteral("AuthenticationMiddleware"));
    EXPECT_EQ(first.client().middlewares()[1]->typeName(), QStringLiteral("UpdateCheckMiddleware"));
    EXPECT_EQ(first.client().middlewares()[2]->typeName(), QStringLiteral("InstallationIDMiddleware"));

    server.enqueue(ScriptedResponse::json(424, "\"\""));
    EXPECT_EQ(errorText([&] { vx::test::resultOf(listConversations(first)); }), QStringLiteral("Error: HTTP 424"));
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer shared-token"));
    EXPECT_EQ(server.requests()[0].header("X-Installation-Id"), installationId().toUtf8());
    API::installUpdateCheck(nullptr);
}
