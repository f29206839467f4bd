#include "TestPayloads.h"
#include "core/json/CodingErrors.h"

#include "core/runtime/Log.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::test;

TEST(ChatMessage, RoundTripsWithKeysIdRoleMetadataParts)
{
    const char* text = R"({"id":"msg_1","role":"assistant","metadata":{"model":"m","usage":[1,2]},"parts":[)"
                       R"({"type":"step-start"},{"type":"text","text":"Hello","state":"done"},)"
                       R"({"type":"data-note","data":{"type":"data-note","data":{"text":"n"}}}]})";
    const auto message = TestMessage::decode(parsed(text));
    EXPECT_EQ(message.id, QStringLiteral("msg_1"));
    EXPECT_EQ(message.role, ChatMessageRole::assistant);
    ASSERT_EQ(message.parts.size(), 3u);
    EXPECT_EQ(message.encode().dump(), parsed(text).dump());
    EXPECT_EQ(TestMessage::decode(message.encode()), message);
    EXPECT_EQ(hashValue(TestMessage::decode(message.encode())), hashValue(message));

    const auto empty = TestMessage::decode(parsed(R"({"parts":[],"role":"user","id":"m","other":1})"));
    EXPECT_TRUE(empty.parts.empty());
    EXPECT_EQ(empty.encode().dump(), R"({"id":"m","role":"user","parts":[]})");
}

TEST(ChatMessage, FailsOnTheFirstBadKeyAmongIdRoleAndParts)
{
    const struct {
        const char* text;
        json::DecodingError::Kind kind;
        const char* key;
    } cases[] = {
        {R"([])", json::DecodingError::Kind::typeMismatch, nullptr},
        {R"({"role":"robot"})", json::DecodingError::Kind::keyNotFound, "id"},
        {R"({"id":5,"role":"user","parts":[]})", json::DecodingError::Kind::typeMismatch, "id"},
        {R"({"id":"m","role":"robot","parts":[]})", json::DecodingError::Kind::dataCorrupted, "role"},
        {R"({"id":"m","role":"User","parts":[]})", json::DecodingError::Kind::dataCorrupted, "role"},
        {R"({"id":"m","role":1,"parts":[]})", json::DecodingError::Kind::typeMismatch, "role"},
        {R"({"id":"m","parts":[]})", json::DecodingError::Kind::keyNotFound, "role"},
        {R"({"id":"m","role":"user"})", json::DecodingError::Kind::keyNotFound, "parts"},
        {R"({"id":"m","role":"user","parts":null})", json::DecodingError::Kind::valueNotFound, "parts"},
        {R"({"id":"m","role":"user","parts":{}})", json::DecodingError::Kind::typeMismatch, "parts"},
        {R"({"id":"m","role":"user","parts":"text"})", json::DecodingError::Kind::typeMismatch, "parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TestMessage::decode(parsed(c.text));
            ADD_FAILURE() << "no error";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(test::keyPath(error), c.key ? QStringList{QString::fromUtf8(c.key)} : QStringList{});
        }
    }
}

TEST(ChatMessage, ABadPartKeepsItsPlaceAndFailsNothing)
{
    log::setSink([](const QString&) {});
    const auto message = TestMessage::decode(parsed(
        R"({"id":"m","role":"user","parts":[{"type":"text","text":"a"},5,{"type":"unknown"},{"type":"text","text":"b"}]})"));
    log::setSink({});
    ASSERT_EQ(message.parts.size(), 4u);
    EXPECT_EQ(message.parts[0].kind(), PartKind::text);
    EXPECT_EQ(message.parts[1].kind(), PartKind::invalid);
    EXPECT_EQ(message.parts[2].kind(), PartKind::invalid);
    EXPECT_EQ(message.parts[3].kind(), PartKind::text);
}

TEST(ChatMessage, NullMetadataIsNoMetadataButAHeldNullIsWritten)
{
    const auto read = TestMessage::decode(parsed(R"({"id":"m","role":"system","metadata":null,"parts":[]})"));
    EXPECT_FALSE(read.metadata.has_value());
    EXPECT_EQ(read.encode().dump(), R"({"id":"m","role":"system","parts":[]})");

    const TestMessage holdingNull(QStringLiteral("m"), ChatMessageRole::system, JsonValue(), {});
    EXPECT_EQ(holdingNull.encode().dump(), R"({"id":"m","role":"system","metadata":null,"parts":[]})");
    const auto copy = TestMessage::decode(holdingNull.encode());
    EXPECT_FALSE(copy.metadata.has_value());
    EXPECT_NE(copy, holdingNull);
    EXPECT_EQ(copy, read);
}

TEST(ChatMessage, EqualityComparesPartsInOrderAndMetadataByContent)
{
    const auto a = TestMessage::decode(parsed(
        R"({"id":"m","role":"user","metadata":{"x":1,"y":[true]},"parts":[{"type":"text","text":"1"},{"type":"text","text":"2"}]})"));
    const auto reorderedMetadata = TestMessage::decode(parsed(
        R"({"id":"m","role":"user","metadata":{"y":[true],"x":1},"parts":[{"type":"text","text":"1"},{"type":"text","text":"2"}]})"));
    const auto reorderedParts = TestMessage::decode(parsed(
        R"({"id":"m","role":"user","metadata":{"x":1,"y":[true]},"parts":[{"type":"text","text":"2"},{"type":"text","text":"1"}]})"));
    const auto otherProviderMetadata = TestMessage::decode(parsed(
        R"({"id":"m","role":"user","metadata":{"x":1,"y":[true]},"parts":[{"type":"text","text":"1","providerMetadata":{"p":{}}},{"type":"text","text":"2"}]})"));
    const auto otherRole = TestMessage::decode(parsed(
        R"({"id":"m","role":"assistant","metadata":{"x":1,"y":[true]},"parts":[{"type":"text","text":"1"},{"type":"text","text":"2"}]})"));
    EXPECT_EQ(a, reorderedMetadata);
    EXPECT_EQ(hashValue(a), hashValue(reorderedMetadata));
    EXPECT_NE(a, reorderedParts);
    EXPECT_NE(a, otherProviderMetadata);
    EXPECT_NE(a, otherRole);
    EXPECT_NE(hashValue(a), hashValue(reorderedParts));
}

TEST(ChatMessageRole, ConvertsToAndFromItsRawValue)
{
    for (auto role : {ChatMessageRole::system, ChatMessageRole::user, ChatMessageRole::assistant})
        EXPECT_EQ(chatMessageRoleFromRawValue(QString(rawValue(role))), role);
    EXPECT_EQ(rawValue(ChatMessageRole::assistant), QLatin1StringView("assistant"));
    EXPECT_FALSE(chatMessageRoleFromRawValue(u"Assistant").has_value());
    EXPECT_EQ(toolStateFromRawValue(u"output-error"), ToolState::outputError);
    EXPECT_FALSE(toolStateFromRawValue(u"output_error").has_value());
    EXPECT_EQ(streamedTextStateFromRawValue(u"streaming"), ReasoningPart::State::streaming);
}
