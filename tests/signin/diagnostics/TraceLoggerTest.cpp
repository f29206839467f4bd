#include "signin/diagnostics/Logger.h"

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vx;

namespace {

class Lines final : public LoggerOutput {
public:
    void log(const QString& line) const override { lines << line; }
    mutable QStringList lines;
};

} // namespace

TEST(TraceLogger, WritesRequestsAndResponsesAsHttpText)
{
    auto output = std::make_shared<Lines>();
    DefaultLogger logger(output);
    PreparedRequest request = PreparedRequest::to(QUrl(QStringLiteral("https://auth.example.com/oauth2/jwks")), "GET");
    request.request.headerFields.set("Content-Type", "application/json");
    logger.traceRequest(request);
    EXPECT_EQ(output->lines, QStringList({QStringLiteral("GET https://auth.example.com/oauth2/jwks HTTP/1.1"),
                                          QStringLiteral("Content-Type: application/json"), QString()}));

    output->lines.clear();
    const http::Response response{204, {{"X-Request-Id", "r1"}}};
    logger.traceResponse(&response, std::nullopt);
    EXPECT_EQ(output->lines, QStringList({QStringLiteral("HTTP/1.1 204"), QStringLiteral("X-Request-Id: r1"), QString()}));

    output->lines.clear();
    logger.traceResponse(&response, QByteArray("\xff\xfe", 2));
    EXPECT_EQ(output->lines.size(), 3); // a body that is not UTF-8 is left out
    logger.traceResponse(nullptr, std::nullopt);
    EXPECT_EQ(output->lines.size(), 3);

    output->lines.clear();
    logger.traceURL(QUrl(QStringLiteral("https://x.example/")), std::nullopt);
    logger.traceURL(QUrl(QStringLiteral("https://x.example/")), QStringLiteral("Callback URL"));
    EXPECT_EQ(output->lines, QStringList({QStringLiteral("URL: https://x.example/"),
                                          QStringLiteral("Callback URL: https://x.example/")}));

    output->lines.clear();
    logger.traceRequest(PreparedRequest{});
    EXPECT_TRUE(output->lines.isEmpty());
}

TEST(TraceLogger, NeverWritesCredentials)
{
    auto output = std::make_shared<Lines>();
    DefaultLogger logger(output);
    PreparedRequest request =
        PreparedRequest::to(QUrl(QStringLiteral("https://auth.example.com/userinfo?code=secret-code&state=s1")), "POST");
    request.request.headerFields.set("Cookie", "session=secret-cookie");
    request.request.headerFields.set("Authorization", "Bearer secret-access");
    request.request.headerFields.set("DPoP", "secret-proof");
    request.request.headerFields.set("Content-Type", "application/json");
    request.body = R"({"client_id":"c1","code":"secret-code","code_verifier":"secret-verifier","password":"secret-pw",)"
                   R"("nested":{"refresh_token":"secret-refresh","otp":"secret-otp"}})";
    logger.traceRequest(request);

    const http::Response response{200, {{"Set-Cookie", "id=secret-set-cookie"}}};
    logger.traceResponse(&response, QByteArray(R"({"access_token":"secret-a","id_token":"secret-i","token_type":"Bearer"})"));
    logger.traceURL(QUrl(QStringLiteral("vextaro://callback#code=secret-fragment&state=s2")), QStringLiteral("Callback URL"));

    const QString all = output->lines.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("secret"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Authorization: <REDACTED>")));
    EXPECT_TRUE(all.contains(QStringLiteral("\"client_id\":\"c1\"")));
    EXPECT_TRUE(all.contains(QStringLiteral("state=s1")));
    EXPECT_TRUE(all.contains(QStringLiteral("state=s2")));
    EXPECT_TRUE(all.contains(QStringLiteral("\"token_type\":\"Bearer\"")));
}

TEST(TraceLogger, DefaultOutputWritesPlainLines)
{
    QStringList lines;
    log::setSink([&](const QString& line) { lines << line; });
    DefaultOutput().log(QStringLiteral("GET https://a.example/ HTTP/1.1"));
    log::setSink({});
    EXPECT_EQ(lines, QStringList({QStringLiteral("GET https://a.example/ HTTP/1.1")}));
}
