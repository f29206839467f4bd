#include "core/json/CodingErrors.h"
#include "core/json/JsonValue.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vx;

namespace {

JsonValue jsonValue(const char* text)
{
    return JsonValue::decode(Json::parse(text));
}

} // namespace

TEST(JsonValue, ReadsEachKindInTheOrderNullBooleanSignedUnsignedFractionalStringArrayObject)
{
    const struct {
        const char* text;
        JsonValue::Kind kind;
    } cases[] = {
        {"null", JsonValue::Kind::null},
        {"true", JsonValue::Kind::boolean},
        {"0", JsonValue::Kind::signedInteger},
        {"42", JsonValue::Kind::signedInteger}, // non-negative, yet read as signed first
        {"-7", JsonValue::Kind::signedInteger},
        {"9223372036854775807", JsonValue::Kind::signedInteger},
        {"9223372036854775808", JsonValue::Kind::unsignedInteger},
        {"18446744073709551615", JsonValue::Kind::unsignedInteger},
        {"1.5", JsonValue::Kind::fractional},
        {"2.0", JsonValue::Kind::fractional},
        {"\"text\"", JsonValue::Kind::string},
        {"[1, \"a\"]", JsonValue::Kind::array},
        {"{\"a\": 1}", JsonValue::Kind::object},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = jsonValue(c.text);
        EXPECT_EQ(value.kind(), c.kind);
        // Writing gives back the kind the value holds.
        EXPECT_EQ(value.toJson(), Json::parse(c.text));
        EXPECT_EQ(JsonValue::decode(value.toJson()), value);
    }
    EXPECT_EQ(jsonValue("42").toJson().type(), Json::value_t::number_integer);
}

TEST(JsonValue, ComparesByContentWithObjectsInAnyKeyOrder)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {R"({"a": 1, "b": [true, null], "c": {"x": "y", "z": 2.5}})",
         R"({"c": {"z": 2.5, "x": "y"}, "b": [true, null], "a": 1})", true},
        {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10})",
         R"({"k10":10,"k9":9,"k8":8,"k7":7,"k6":6,"k5":5,"k4":4,"k3":3,"k2":2,"k1":1})", true},
        {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10})",
         R"({"k10":10,"k9":9,"k8":8,"k7":7,"k6":6,"k5":5,"k4":4,"k3":3,"k2":2,"k1":0})", false},
        {R"([1, 2])", R"([2, 1])", false},
        {R"([1, 2])", R"([1, 2, 3])", false},
        {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
        {R"({"a": 1})", R"({"b": 1})", false},
        {R"("1")", R"(1)", false},
        {R"(1)", R"(1.0)", false}, // an integer and a fraction are different kinds
        {R"(true)", R"(1)", false},
        {R"(null)", R"(false)", false},
        {R"(0.0)", R"(-0.0)", true},
        {R"(9223372036854775808)", R"(9223372036854775808)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = jsonValue(c.a);
        const auto b = jsonValue(c.b);
        EXPECT_EQ(a == b, c.equal);
        if (c.equal) {
            EXPECT_EQ(hashValue(a), hashValue(b));
        }
    }
}

TEST(JsonValue, KeepsTheKeyOrderItWasReadWith)
{
    EXPECT_EQ(jsonValue(R"({"z": 1, "a": 2})").toJson().dump(), R"({"z":1,"a":2})");
}

TEST(JsonValue, RefusesInvalidTextAndTooDeepNestingWithADecodingError)
{
    Json badText = Json::object();
    badText["key"] = std::string("\xC3\x28");
    EXPECT_THROW(JsonValue::decode(badText), json::DecodingError);
    Json badKey = Json::object();
    badKey[std::string("\xFF")] = 1;
    EXPECT_THROW(JsonValue::decode(badKey), json::DecodingError);
    EXPECT_THROW(JsonValue::decode(Json(std::string("\xED\xA0\x80"))), json::DecodingError); // a surrogate

    Json deep = Json::array();
    for (int i = 0; i < 600; ++i)
        deep = Json::array({std::move(deep)});
    try {
        JsonValue::decode(deep);
        FAIL() << "no error";
    } catch (const json::DecodingError& error) {
        EXPECT_EQ(error.kind(), json::DecodingError::Kind::dataCorrupted);
    }
    Json allowed = Json::array();
    for (int i = 0; i < 500; ++i)
        allowed = Json::array({std::move(allowed)});
    EXPECT_NO_THROW(JsonValue::decode(allowed));
}
