#include "api/runtime/Converter.h"
#include "platform/http/FakeTransport.h"
#include "platform/http/TransportError.h"
#include "api/runtime/UniversalClient.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace vx;
using namespace vx::http;

namespace {

// Records the order of the chain and can add a header or fail on either side.
class Recording final : public ClientMiddleware {
public:
    Recording(QString name, std::vector<QString>& log) : name_(std::move(name)), log_(log) {}

    QString typeName() const override { return name_; }

    bool failBefore = false;
    bool failAfter = false;

    QCoro::Task<ResponseWithBody> intercept(Request request, std::optional<Body> body, QUrl baseURL, QString operationId,
                                            NextStep next) override
    {
        log_.push_back(name_ + " out " + operationId);
        if (failBefore)
            throw Error(name_ + " refused");
        request.headerFields.set("X-Seen", request.headerFields.value("X-Seen").value_or("") + name_.toUtf8());
        ResponseWithBody received = co_await next(std::move(request), std::move(body), std::move(baseURL));
        log_.push_back(name_ + " back");
        if (failAfter)
            throw Error(name_ + " disliked the answer");
        co_return received;
    }

private:
    QString name_;
    std::vector<QString>& log_;
};

struct UniversalClientFixture {
    std::vector<QString> log;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<Recording> first = std::make_shared<Recording>("First", log);
    std::shared_ptr<Recording> second = std::make_shared<Recording>("Second", log);
    UniversalClient client{QUrl(QStringLiteral("https://api.example.com")), transport, {first, second}};

    // A small operation: GET /things/{id}, 200 gives the JSON body's "name".
    QCoro::Task<QString> getName(QString id)
    {
        return client.send<QString>(
            QStringLiteral("v1.get_thing"), id,
            [id] {
                Request request{"GET", converter::renderPath("/things/{}", {id}), {}};
                converter::setAcceptHeader(request.headerFields, {{"application/json"}});
                return RequestWithBody{std::move(request), std::nullopt};
            },
            [](Response response, std::optional<Body> body) -> QCoro::Task<QString> {
                if (response.status != 200)
                    co_return QStringLiteral("status %1").arg(response.status);
                converter::validateContentType(response.headerFields, "application/json");
                const Json json = co_await converter::readJsonBody(std::move(body));
                co_return json::decode<QString>(json.at("name"));
            });
    }

    ClientError failure(QString id)
    {
        try {
            vx::test::resultOf(getName(std::move(id)));
        } catch (const ClientError& error) {
            return error;
        }
        ADD_FAILURE() << "expected a client error";
        return ClientError({}, {}, nullptr);
    }
};

} // namespace

TEST(UniversalClient, PassesTheRequestThroughTheMiddlewaresInOrder)
{
    UniversalClientFixture f;
    f.transport->enqueue(200, {{"Content-Type", "application/json"}}, R"({"name":"x"})");
    EXPECT_EQ(vx::test::resultOf(f.getName(QStringLiteral("a b"))), QStringLiteral("x"));

    EXPECT_EQ(f.log,
              (std::vector<QString>{"First out v1.get_thing", "Second out v1.get_thing", "Second back", "First back"}));
    const auto sent = f.transport->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request.path, QByteArray("/things/a%20b"));
    EXPECT_EQ(sent[0].request.headerFields.value("X-Seen"), QByteArray("FirstSecond"));
    EXPECT_EQ(sent[0].baseURL, QUrl(QStringLiteral("https://api.example.com")));
    EXPECT_EQ(sent[0].operationId, QStringLiteral("v1.get_thing"));
}

TEST(UniversalClient, AnErrorStatusIsAnAnswer)
{
    UniversalClientFixture f;
    f.transport->enqueue(500, {}, QByteArray("oops"));
    EXPECT_EQ(vx::test::resultOf(f.getName(QStringLiteral("a"))), QStringLiteral("status 500"));
}

TEST(UniversalClient, AMiddlewareFailureStopsTheRequestAndNamesTheMiddleware)
{
    UniversalClientFixture f;
    f.second->failBefore = true;
    const ClientError error = f.failure(QStringLiteral("a"));
    EXPECT_TRUE(f.transport->sent().empty());
    EXPECT_EQ(error.causeDescription(), QStringLiteral("Middleware of type 'Second' threw an error."));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Client encountered an error invoking the operation \"v1.get_thing\", caused by "
                             "\"Middleware of type 'Second' threw an error.\", underlying error: Second refused."));
    // The outer middleware let the inner failure pass unchanged.
    EXPECT_EQ(f.log, (std::vector<QString>{"First out v1.get_thing", "Second out v1.get_thing"}));
    EXPECT_TRUE(error.request().has_value());
    EXPECT_EQ(error.baseURL(), QUrl(QStringLiteral("https://api.example.com")));
    EXPECT_FALSE(error.response().has_value());
}

TEST(UniversalClient, AFailureOnTheWayBackNamesThatMiddleware)
{
    UniversalClientFixture f;
    f.second->failAfter = true;
    f.transport->enqueue(200, {}, R"({"name":"x"})");
    EXPECT_EQ(f.failure(QStringLiteral("a")).causeDescription(),
              QStringLiteral("Middleware of type 'Second' threw an error."));
}

TEST(UniversalClient, ATransportFailurePassesTheMiddlewaresUnchanged)
{
    UniversalClientFixture f;
    f.transport->enqueueFailure(
        std::make_exception_ptr(TransportError(TransportError::Code::cannotConnect, QStringLiteral("Connection refused"))));
    const ClientError error = f.failure(QStringLiteral("a"));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Client encountered an error invoking the operation \"v1.get_thing\", caused by "
                             "\"Transport threw an error.\", underlying error: Connection refused."));
    EXPECT_EQ(f.log, (std::vector<QString>{"First out v1.get_thing", "Second out v1.get_thing"}));
    try {
        std::rethrow_exception(error.underlyingError());
    } catch (const TransportError& transport) {
        EXPECT_EQ(transport.code(), TransportError::Code::cannotConnect);
    }
}

TEST(UniversalClient, ResponseFailuresCarryTheResponseAndTheirCause)
{
    struct Case {
        HeaderFields fields;
        std::optional<QByteArray> body;
        const char* cause;
        const char* underlying;
    };
    const Case cases[] = {
        {{{"Content-Type", "text/html"}},
         "<html>",
         "Unexpected content type, expected: application/json, received: text/html",
         "Unexpected content type, expected: application/json, received: text/html"},
        {{}, std::nullopt, "Missing required response body", "Missing required response body"},
        {{}, "{\"name\":", "Unknown", "The given data was not valid JSON."},
        {{}, "{\"name\":1}", "Unknown", "Expected a string but found a number instead."},
    };
    for (const Case& c : cases) {
        UniversalClientFixture f;
        f.transport->enqueue(200, c.fields, c.body);
        const ClientError error = f.failure(QStringLiteral("a"));
        EXPECT_EQ(error.causeDescription(), QString::fromLatin1(c.cause));
        EXPECT_EQ(describe(error.underlyingError()), QString::fromLatin1(c.underlying));
        ASSERT_TRUE(error.response().has_value());
        EXPECT_EQ(error.response()->status, 200);
        EXPECT_EQ(error.operationId(), QStringLiteral("v1.get_thing"));
    }
}

TEST(UniversalClient, ASerializerFailureSendsNothing)
{
    UniversalClientFixture f;
    try {
        vx::test::resultOf(f.client.send<int>(
            QStringLiteral("v1.put"), {},
            []() -> RequestWithBody {
                Request request{"PUT", "/x", {}};
                const Body body = converter::setJsonBody(Json{{"v", std::nan("")}}, request.headerFields,
                                                         "application/json; charset=utf-8");
                return RequestWithBody{request, body};
            },
            [](Response, std::optional<Body>) -> QCoro::Task<int> { co_return 0; }));
        ADD_FAILURE();
    } catch (const ClientError& error) {
        EXPECT_EQ(error.causeDescription(), QStringLiteral("Unknown"));
        EXPECT_EQ(describe(error.underlyingError()), QStringLiteral("Unable to encode Double.nan directly in JSON."));
        EXPECT_FALSE(error.request().has_value());
    }
    EXPECT_TRUE(f.transport->sent().empty());
    EXPECT_TRUE(f.log.empty());
}
