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
    EXPECT_EQ(output->lines,
              QStringList({QStringLiteral("URL: https://x.example/"), QStringLiteral("Callback URL: https://x.example/")}));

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
    logger.traceResponse(&response,
                         QByteArray(R"({"access_token":"secret-a","id_token":"secret-i","token_type":"Bearer"})"));
    logger.traceURL(QUrl(QStringLiteral("vextaro://callback#code=secret-fragment&state=s2")),
                    QStringLiteral("Callback URL"));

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

// Whatever the redaction cannot read is redacted or left out, never written as it came: bodies
// that are not JSON, are broken JSON or nest too deep, URLs with secrets where query readers do
// not look, and header fields that carry secrets under other names or inside addresses.
TEST(TraceLogger, WritesNoSecretOfInputsItCannotRead)
{
    const QByteArray deep = QByteArray(600, '[') + R"({"access_token":"s3cr3t"})" + QByteArray(600, ']');
    struct Body {
        const char* name;
        QByteArray body;
    };
    const Body bodies[] = {
        {"truncated JSON", R"({"token_type":"Bearer","access_token":"s3cr3t")"},
        {"JSON and more text", R"({"refresh_token":"s3cr3t"} and more)"},
        {"two JSON documents", R"({"a":1}{"id_token":"s3cr3t"})"},
        {"a trailing comma", R"({"id_token":"s3cr3t",})"},
        {"single quotes", R"({'access_token':'s3cr3t'})"},
        {"a comment", R"({/* c */"access_token":"s3cr3t"})"},
        {"NaN", R"({"access_token":"s3cr3t","x":NaN})"},
        {"a byte-order mark", "\xEF\xBB\xBF"
                              R"({"access_token":"s3cr3t"})"},
        {"nested deeper than the reader goes", deep},
        {"a bare JSON string", R"("s3cr3t")"},
        {"a form", "grant_type=authorization_code&code=s3cr3t&code_verifier=s3cr3t"},
        {"a form with an encoded name", "client_id=c&code%5Fverifier=s3cr3t"},
        {"pairs split by semicolons", "access_token=s3cr3t; refresh_token=s3cr3t"},
        {"an HTML page", "<html><body>Your code is s3cr3t</body></html>"},
        {"a key in another spelling", R"({"Code-Verifier":"s3cr3t","client-secret":"s3cr3t"})"},
    };
    for (const Body& c : bodies) {
        auto output = std::make_shared<Lines>();
        DefaultLogger logger(output);
        PreparedRequest request = PreparedRequest::to(QUrl(QStringLiteral("https://auth.example.com/token")), "POST");
        request.body = c.body;
        logger.traceRequest(request);
        const http::Response response{400, {}};
        logger.traceResponse(&response, c.body);
        const QString all = output->lines.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(QStringLiteral("s3cr3t"))) << c.name << ":\n" << all.left(400).toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("POST https://auth.example.com/token HTTP/1.1"))) << c.name;
    }

    struct Address {
        const char* name;
        QUrl url;
    };
    const Address addresses[] = {
        {"a password", QUrl(QStringLiteral("https://user:s3cr3t@auth.example.com/authorize"))},
        {"a token as the user", QUrl(QStringLiteral("https://s3cr3t@auth.example.com/authorize"))},
        {"semicolons between items", QUrl(QStringLiteral("vextaro://callback?state=s;code=s3cr3t"))},
        {"an encoded name", QUrl(QStringLiteral("vextaro://callback?state=s&c%6Fde=s3cr3t"))},
        {"an address that does not parse", QUrl(QStringLiteral("http://[::1/callback?code=s3cr3t"))},
        {"a name in another spelling", QUrl(QStringLiteral("vextaro://callback#Access-Token=s3cr3t&state=s"))},
    };
    for (const Address& c : addresses) {
        auto output = std::make_shared<Lines>();
        DefaultLogger logger(output);
        logger.traceURL(c.url, QStringLiteral("Callback URL"));
        logger.traceRequest(PreparedRequest::to(c.url, "GET"));
        const QString all = output->lines.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(QStringLiteral("s3cr3t"))) << c.name << ":\n" << all.left(400).toStdString();
        EXPECT_TRUE(all.startsWith(QStringLiteral("Callback URL: "))) << c.name;
    }

    struct Header {
        const char* name;
        QByteArray field, value;
    };
    const Header headers[] = {
        {"an address with a code", "Location", "vextaro://callback?code=s3cr3t&state=s"},
        {"a relative address with a token", "Content-Location", "/callback#access_token=s3cr3t"},
        {"a token under its own name", "X-Refresh-Token", "s3cr3t"},
        {"a key under its own name", "X-Api-Key", "s3cr3t"},
        {"a secret header in other letters", "authoriZation", "Bearer s3cr3t"},
    };
    for (const Header& c : headers) {
        auto output = std::make_shared<Lines>();
        DefaultLogger logger(output);
        const http::Response response{302, {{c.field, c.value}}};
        logger.traceResponse(&response, std::nullopt);
        const QString all = output->lines.join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(QStringLiteral("s3cr3t"))) << c.name << ":\n" << all.left(400).toStdString();
        EXPECT_TRUE(all.contains(QString::fromLatin1(c.field) + QStringLiteral(": "))) << c.name;
    }

    // What is plainly harmless still reads as it came.
    auto output = std::make_shared<Lines>();
    DefaultLogger logger(output);
    const http::Response response{302,
                                  {{"Location", "https://auth.example.com/authorize?state=s1&client_id=c1"},
                                   {"Content-Type", "text/html; charset=utf-8"}}};
    logger.traceResponse(&response, QByteArray("client_id=c1&state=s1"));
    EXPECT_EQ(output->lines,
              QStringList({QStringLiteral("HTTP/1.1 302"),
                           QStringLiteral("Location: https://auth.example.com/authorize?state=s1&client_id=c1"),
                           QStringLiteral("Content-Type: text/html; charset=utf-8"), QString(),
                           QStringLiteral("client_id=c1&state=s1"), QString()}));
}
