#include "api/runtime/Converter.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::http;

TEST(Converter, EscapesPathParameters)
{
    EXPECT_EQ(converter::renderPath("/desktop/v1/conversations/{}", {QStringLiteral("a b/c")}),
              QByteArray("/desktop/v1/conversations/a%20b%2Fc"));
    EXPECT_EQ(converter::renderPath("/desktop/v1/conversations/{}/send", {QStringLiteral("Az09-._~")}),
              QByteArray("/desktop/v1/conversations/Az09-._~/send"));
    EXPECT_EQ(converter::renderPath("/desktop/v1/upload/{}", {QStringLiteral("résumé.pdf")}),
              QByteArray("/desktop/v1/upload/r%C3%A9sum%C3%A9.pdf"));
    EXPECT_EQ(converter::renderPath("/x/{}/{}", {QStringLiteral("{}"), QStringLiteral("..")}), QByteArray("/x/%7B%7D/.."));
    EXPECT_EQ(converter::renderPath("/desktop/v1/conversations", {}), QByteArray("/desktop/v1/conversations"));
}

TEST(Converter, WritesTheAcceptHeader)
{
    EXPECT_EQ(converter::acceptHeaderValue({{"text/event-stream"}, {"application/json"}}),
              QByteArray("text/event-stream, application/json"));
    EXPECT_EQ(converter::acceptHeaderValue({{"application/json", 500}, {"text/plain", 1000}}),
              QByteArray("application/json; q=0.500, text/plain"));
    HeaderFields fields{{"accept", "*/*"}};
    converter::setAcceptHeader(fields, {{"application/json"}});
    EXPECT_EQ(fields, (HeaderFields{{"Accept", "application/json"}}));
}

TEST(Converter, ChecksTheResponseContentType)
{
    struct Case {
        std::optional<QByteArray> received;
        const char* acceptable;
        const char* failure; // null: accepted
    };
    const Case cases[] = {
        {std::nullopt, "application/json", nullptr},
        {"application/json; charset=utf-8", "application/json", nullptr},
        {"Application/JSON", "application/json", nullptr},
        {"*/*", "application/json", nullptr},
        {"application/*", "application/json", nullptr},
        {"not a type", "application/json", nullptr},
        {"text/event-stream; charset=utf-8", "text/event-stream", nullptr},
        {"text/html", "application/json", "Unexpected content type, expected: application/json, received: text/html"},
        {"application/json; b=2; a=1", "text/event-stream",
         "Unexpected content type, expected: text/event-stream, received: application/json; a=1; b=2"},
    };
    for (const Case& c : cases) {
        HeaderFields fields;
        if (c.received)
            fields.append("content-type", *c.received);
        if (!c.failure) {
            EXPECT_NO_THROW(converter::validateContentType(fields, c.acceptable)) << c.received.value_or("none").constData();
            continue;
        }
        try {
            converter::validateContentType(fields, c.acceptable);
            ADD_FAILURE() << c.failure;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.failure));
        }
    }
}

TEST(Converter, SetsJSONBodiesWithTheirLength)
{
    HeaderFields fields{{"Accept", "application/json"}};
    const Body body = converter::setJsonBody(Json{{"title", "x"}}, fields, "application/json; charset=utf-8");
    const QByteArray bytes = vx::test::resultOf(body.collect());
    EXPECT_EQ(bytes, QByteArray("{\n  \"title\" : \"x\"\n}"));
    EXPECT_EQ(fields, (HeaderFields{{"Accept", "application/json"},
                                    {"Content-Type", "application/json; charset=utf-8"},
                                    {"Content-Length", QByteArray::number(bytes.size())}}));
    EXPECT_EQ(body.length(), bytes.size());
}

TEST(Converter, NeedsABodyWhereOneIsDocumented)
{
    try {
        vx::test::resultOf(converter::readJsonBody(std::nullopt));
        ADD_FAILURE();
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Missing required response body"));
    }
    EXPECT_THROW(converter::takeBody(std::nullopt), RuntimeError);
}
