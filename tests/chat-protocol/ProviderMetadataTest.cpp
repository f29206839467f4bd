#include "TestPayloads.h"
#include "core/json/CodingErrors.h"

#include "core/json/JsonValue.h"
#include "chat-protocol/message/ProviderMetadata.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vx;

TEST(ProviderMetadata, EqualAndHashedAlikeWhateverTheOrderOfInsertion)
{
    const auto a = test::metadata(R"({"openai": {"id": "r1", "usage": {"in": 3, "out": 4}}, "anthropic": {}})");
    const auto b = test::metadata(R"({"anthropic": {}, "openai": {"usage": {"out": 4, "in": 3}, "id": "r1"}})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    EXPECT_NE(a, test::metadata(R"({"openai": {"id": "r2", "usage": {"in": 3, "out": 4}}, "anthropic": {}})"));
    EXPECT_NE(a, test::metadata(R"({"openai": {"id": "r1", "usage": {"in": 3, "out": 4}}})"));
    EXPECT_EQ(a.toJson(), Json::parse(R"({"anthropic": {}, "openai": {"id": "r1", "usage": {"in": 3, "out": 4}}})"));
}

TEST(ProviderMetadata, MustBeAnObjectOfObjects)
{
    const struct {
        const char* text;
        json::DecodingError::Kind kind;
        QStringList path;
    } cases[] = {
        {R"([])", json::DecodingError::Kind::typeMismatch, {}},
        {R"({"openai": 5})", json::DecodingError::Kind::typeMismatch, {"openai"}},
        {R"({"openai": null})", json::DecodingError::Kind::valueNotFound, {"openai"}},
        {R"({"openai": {"id": "x"}, "other": [1]})", json::DecodingError::Kind::typeMismatch, {"other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ProviderMetadata::decode(Json::parse(c.text));
            ADD_FAILURE() << "no error";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(test::keyPath(error), c.path);
        }
    }
    EXPECT_TRUE(test::metadata("{}").isEmpty());
    EXPECT_EQ(test::metadata(R"({"p": {}})").entries().value("p").size(), 0);
}
