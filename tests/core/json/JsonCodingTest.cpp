#include "core/json/CodingErrors.h"
#include "core/json/Iso8601.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueContainer.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

using namespace vx;
using namespace vx::json;
using namespace std::chrono;

namespace {

TimePoint utc(int year, unsigned month, unsigned day, int hour, int minute, int second, int millis)
{
    const auto date = sys_days(std::chrono::year(year) / month / day);
    return TimePoint(date + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millis));
}

template <typename F>
DecodingError decodingFailure(F f)
{
    try {
        f();
    } catch (const DecodingError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a decoding error";
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, {});
}

} // namespace

TEST(ISO8601, WritesUTCWithThreeFractionalDigits)
{
    EXPECT_EQ(iso8601::format(utc(2025, 1, 31, 9, 30, 0, 250)), QByteArray("2025-01-31T09:30:00.250Z"));
    EXPECT_EQ(iso8601::format(utc(1970, 1, 1, 0, 0, 0, 0)), QByteArray("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(iso8601::format(utc(2024, 2, 29, 23, 59, 59, 999)), QByteArray("2024-02-29T23:59:59.999Z"));
    // Finer than a millisecond is cut, toward the past, also before 1970.
    EXPECT_EQ(iso8601::format(utc(2025, 1, 31, 9, 30, 0, 250) + microseconds(999)), QByteArray("2025-01-31T09:30:00.250Z"));
    EXPECT_EQ(iso8601::format(TimePoint(-milliseconds(1))), QByteArray("1969-12-31T23:59:59.999Z"));
}

TEST(ISO8601, ReadsOnlyDatesWithAFraction)
{
    struct Case {
        const char* text;
        std::optional<TimePoint> expected;
    };
    const Case cases[] = {
        {"2025-01-31T09:30:00.250Z", utc(2025, 1, 31, 9, 30, 0, 250)},
        {"2025-01-31T09:30:00.25Z", utc(2025, 1, 31, 9, 30, 0, 250)},
        {"2025-01-31T09:30:00.2509Z", utc(2025, 1, 31, 9, 30, 0, 250)},
        {"2025-01-31T10:30:00.000+01:00", utc(2025, 1, 31, 9, 30, 0, 0)},
        {"2025-01-31T08:00:00.000-01:30", utc(2025, 1, 31, 9, 30, 0, 0)},
        {"2025-01-31T09:30:00Z", std::nullopt},
        {"2025-01-31T09:30:00.Z", std::nullopt},
        {"2025-01-31T09:30:00.250", std::nullopt},
        {"2025-01-31 09:30:00.250Z", std::nullopt},
        {"2025-02-29T09:30:00.250Z", std::nullopt},
        {"2025-13-01T09:30:00.250Z", std::nullopt},
        {"2025-01-31T24:00:00.000Z", std::nullopt},
        {"2025-01-31T09:30:00.250Zjunk", std::nullopt},
        {"", std::nullopt},
        // Well formed, but beyond what the clock holds (1678 to 2261).
        {"4050-01-31T09:31:00.250Z", std::nullopt},
        {"1600-01-01T00:00:00.000Z", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iso8601::parse(c.text), c.expected) << c.text;
}

TEST(JsonWriter, FormatsNumbersWithoutATrailingFraction)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1000.0, "1000"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.0, "0"},
        {1.5e-5, "1.5e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {9007199254740991.0, "9007199254740991"},
        {1736937000250.5, "1736937000250.5"},
        {0.1, "0.1"},
        {123456789.125, "123456789.125"},
        {-1e-300, "-1e-300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value), QByteArray(c.text)) << c.text;
}

TEST(JsonWriter, RefusesNumbersThatAreNotFinite)
{
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(json::write(Json{{"x", value}}), EncodingError);
        EXPECT_THROW(Coding<double>::encode(value), EncodingError);
        EXPECT_THROW(Coding<float>::encode(float(value)), EncodingError);
    }
    auto message = [](const std::function<void()>& encode) {
        try {
            encode();
        } catch (const EncodingError& error) {
            return error.localizedDescription();
        }
        return QStringLiteral("no error");
    };
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(message([] { Coding<double>::encode(std::nan("")); }),
              QStringLiteral("Unable to encode Double.nan directly in JSON."));
    EXPECT_EQ(message([&] { json::write(Json(-infinity)); }),
              QStringLiteral("Unable to encode Double.-inf directly in JSON."));
    EXPECT_EQ(message([&] { Coding<float>::encode(float(infinity)); }),
              QStringLiteral("Unable to encode Float.inf directly in JSON."));
}

TEST(JsonWriter, WritesFloatsAtTheirOwnPrecision)
{
    EXPECT_EQ(json::write(Coding<float>::encode(0.1f)), QByteArray("0.1"));
    EXPECT_EQ(json::write(Coding<float>::encode(0.5f)), QByteArray("0.5"));
    EXPECT_EQ(json::write(Coding<float>::encode(-0.33333334f)), QByteArray("-0.33333334"));
    EXPECT_EQ(json::write(Coding<std::vector<float>>::encode({1.0f, 2.5f})), QByteArray("[1,2.5]"));
}

TEST(JsonWriter, WritesRequestBodiesSortedAndPrettyPrinted)
{
    Json value = Json::object();
    value["title"] = "a/b \"q\" \\ \n\t\x01 é";
    value["documents"] = Json::array();
    value["b"] = Json::object();
    value["a"] = Json::array({1, 2.5, true, nullptr});
    value["Z"] = Json::object({{"y", 1}, {"x", Json::object({{"k", "v"}})}});
    EXPECT_EQ(json::write(value, WriterOptions{.sortedKeys = true, .prettyPrinted = true, .escapeSlashes = true}),
              QByteArray(R"({
  "Z" : {
    "x" : {
      "k" : "v"
    },
    "y" : 1
  },
  "a" : [
    1,
    2.5,
    true,
    null
  ],
  "b" : {

  },
  "documents" : [

  ],
  "title" : "a\/b \"q\" \\ \n\t\u0001 é"
})"));
}

namespace {

struct Sample {
    static constexpr std::string_view schemaName = "Sample";
    QString name;
    std::optional<qint64> count;
    std::vector<TimePoint> dates;

    static Sample decode(const Decoder& decoder)
    {
        const ObjectDecoder object = decoder.object();
        return Sample{object.required<QString>("name"), object.optional<qint64>("count"),
                      object.required<std::vector<TimePoint>>("dates")};
    }
};

struct Outer {
    static constexpr std::string_view schemaName = "Outer";
    std::vector<Sample> items;

    static Outer decode(const Decoder& decoder) { return Outer{decoder.object().required<std::vector<Sample>>("items")}; }
};

} // namespace

TEST(JsonDecoding, ErrorsCarryTheirKindPathAndText)
{
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {R"({"items":[{"name":"a","dates":[]},{"dates":[]}]})", DecodingError::Kind::keyNotFound, "items[1]",
         "No value associated with key \"items[1].name\"."},
        {R"({"items":[{"name":null,"dates":[]}]})", DecodingError::Kind::valueNotFound, "items[0].name",
         "Expected a string for key \"items[0].name\" but found null instead."},
        {R"({"items":[{"name":5,"dates":[]}]})", DecodingError::Kind::typeMismatch, "items[0].name",
         "Expected a string for key \"items[0].name\" but found a number instead."},
        {R"({"items":[{"name":"a","count":"3","dates":[]}]})", DecodingError::Kind::typeMismatch, "items[0].count",
         "Expected an integer for key \"items[0].count\" but found a string instead."},
        {R"({"items":[{"name":"a","count":1.5,"dates":[]}]})", DecodingError::Kind::dataCorrupted, "items[0].count",
         "Parsed JSON number <1.5> does not fit in Int64."},
        {R"({"items":[{"name":"a","dates":["2025-01-31T09:30:00Z"]}]})", DecodingError::Kind::dataCorrupted,
         "items[0].dates[0]", "Expected date string to be ISO8601-formatted."},
        {R"({"items":[{"name":"a","dates":["4050-01-31T09:31:00.250Z"]}]})", DecodingError::Kind::dataCorrupted,
         "items[0].dates[0]", "Date string 4050-01-31T09:31:00.250Z is outside the range of dates that can be represented."},
        {R"({"items":{}})", DecodingError::Kind::typeMismatch, "items",
         "Expected an array for key \"items\" but found an object instead."},
        {R"([])", DecodingError::Kind::typeMismatch, "", "Expected an object but found an array instead."},
    };
    for (const Case& c : cases) {
        const DecodingError error = decodingFailure([&] { json::decode<Outer>(json::parse(std::string_view(c.json))); });
        EXPECT_EQ(error.kind(), c.kind) << c.json;
        EXPECT_EQ(describePath(error.codingPath()), QString::fromLatin1(c.path)) << c.json;
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(JsonDecoding, ReadsValuesAndIgnoresUnknownKeys)
{
    const Outer outer = json::decode<Outer>(json::parse(std::string_view(
        R"({"items":[{"name":"a","count":3.0,"dates":["2025-01-31T09:30:00.250Z"],"extra":[1]}],"more":true})")));
    ASSERT_EQ(outer.items.size(), 1u);
    EXPECT_EQ(outer.items[0].name, QStringLiteral("a"));
    EXPECT_EQ(outer.items[0].count, 3);
    EXPECT_EQ(outer.items[0].dates, std::vector<TimePoint>{utc(2025, 1, 31, 9, 30, 0, 250)});

    const Outer nullCount =
        json::decode<Outer>(json::parse(std::string_view(R"({"items":[{"name":"b","count":null,"dates":[]}]})")));
    EXPECT_FALSE(nullCount.items[0].count.has_value());

    EXPECT_EQ(json::decode<qint64>(Json(-9223372036854775807LL - 1)), std::numeric_limits<qint64>::min());
    EXPECT_THROW(json::decode<qint64>(Json(18446744073709551615ULL)), DecodingError);
    EXPECT_THROW(json::decode<qint64>(Json(9.3e18)), DecodingError);
    EXPECT_EQ(json::decode<double>(Json(7)), 7.0);
    EXPECT_THROW(json::decode<float>(Json(1e300)), DecodingError);
    EXPECT_THROW(json::decode<bool>(Json(1)), DecodingError);
}

TEST(JsonDecoding, RefusesBadTextAndDeepNesting)
{
    const DecodingError bad = decodingFailure([] { json::parse(std::string_view("{\"a\":")); });
    EXPECT_EQ(bad.kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(bad.localizedDescription(), QStringLiteral("The given data was not valid JSON."));
    ASSERT_EQ(bad.underlyingErrors().size(), 1u);

    EXPECT_THROW(json::parse(std::string_view("\"\xFF\"")), DecodingError); // invalid UTF-8
    EXPECT_NO_THROW(json::parse(QByteArray(512, '[') + QByteArray(512, ']')));
    EXPECT_THROW(json::parse(QByteArray(513, '[') + QByteArray(513, ']')), DecodingError);
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(json::parse("[\"" + QByteArray(2000, '[') + "\\\"\"]"));
    // A hostile depth far beyond the cap is refused before it is built.
    EXPECT_THROW(json::parse(QByteArray(1000000, '[')), DecodingError);
}

TEST(JsonDecoding, ReadsWhatNlohmannReads)
{
    const char* accepted[] = {
        "0",
        "-0",
        "-0.0",
        "1.5e3",
        "1E-2",
        "-12",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1e-400",
        "true",
        "false",
        "null",
        "\"\"",
        " [ 1 , { \"a\" : [ ] , \"b\" : { } } ] \n",
        R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")",
        "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
        R"({"a":1,"b":2,"a":3})",
        "[\"\xEF\xBB\xBF\"]",
    };
    for (const char* text : accepted) {
        const Json ours = json::parse(std::string_view(text));
        const Json theirs = Json::parse(text);
        EXPECT_EQ(ours, theirs) << text;
        EXPECT_EQ(ours.type(), theirs.type()) << text;
        EXPECT_EQ(ours.dump(), theirs.dump()) << text; // same key order, same number kinds
    }
    const char* refused[] = {
        "",
        " ",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1e+",
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "[1 2]",
        "tru",
        "nul",
        "\"\x01\"",
        "\"\\x\"",
        "\"\\u12\"",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        "\"abc",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "[1]x",
        "1e400",
        "-1e400",
        "{\"a\" 1}",
        "[",
        "{",
        "{\"a\":",
    };
    for (const char* text : refused)
        EXPECT_THROW(json::parse(std::string_view(text)), DecodingError) << text;
}

TEST(JsonDecoding, KeepsLargeObjectsLinear)
{
    // Many keys, some repeated: the first place and the last value, found through an index.
    QByteArray text = "{";
    for (int i = 0; i < 20000; ++i)
        text += "\"k" + QByteArray::number(i % 15000) + "\":" + QByteArray::number(i) + ",";
    text += "\"end\":true}";
    const Json value = json::parse(text);
    EXPECT_EQ(value.size(), 15001u);
    EXPECT_EQ(value.begin().key(), "k0");
    EXPECT_EQ(value.at("k0"), 15000);
    EXPECT_EQ(value.at("k14999"), 14999);
}

TEST(ValueContainer, ComparesStructurallyAndHashesAlike)
{
    const auto value = [](const char* text) { return ValueContainer(json::parse(std::string_view(text))); };
    const std::pair<const char*, const char*> equal[] = {
        {R"({"a":1,"b":[true,null,"x"]})", R"({"b":[true,null,"x"],"a":1.0})"},
        {"1", "1.0"},
        {"-0.0", "0"},
        {R"({"n":{"x":1,"y":2}})", R"({"n":{"y":2,"x":1}})"},
    };
    for (const auto& [a, b] : equal) {
        EXPECT_EQ(value(a), value(b)) << a << " vs " << b;
        EXPECT_EQ(hashValue(value(a)), hashValue(value(b))) << a << " vs " << b;
    }
    const std::pair<const char*, const char*> different[] = {
        {"[1,2]", "[2,1]"}, {"1", "true"}, {"\"1\"", "1"}, {R"({"a":1})", R"({"a":1,"b":1})"}, {"null", "{}"},
    };
    for (const auto& [a, b] : different)
        EXPECT_NE(value(a), value(b)) << a << " vs " << b;
}
