#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "chat-protocol/chunks/ChunkDecoder.h"
#include "core/runtime/Error.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace vx;

TEST(ISO8601FractionalDateCoding, ReadsDatesWithAndWithoutAFraction)
{
    const QDateTime expected(QDate(2024, 5, 1), QTime(12, 30, 45, 123), Qt::UTC);
    const struct {
        const char* text;
        QDateTime date;
    } cases[] = {
        {"2024-05-01T12:30:45.123Z", expected},
        {"2024-05-01T12:30:45.1234567Z", expected},
        {"2024-05-01T12:30:45.1Z", expected.addMSecs(-23)},
        {"2024-05-01T12:30:45Z", expected.addMSecs(-123)},
        {"2024-05-01T14:30:45.123+0200", expected},
        {"2024-05-01T10:30:45.123-02:00", expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(iso8601FractionalDecoding(Json(c.text)), c.date);
    }
}

TEST(ISO8601FractionalDateCoding, RefusesWhatIsNotAnISODateTime)
{
    for (const char* text : {"2024-05-01", "2024-05-01T12:30:45", "2024-05-01T12:30:45.Z", "2024-13-01T12:30:45Z",
                             "2024-02-30T12:30:45Z", "2024-05-01 12:30:45Z", "2024-05-01T12:30:45.5Zjunk", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(iso8601FractionalDecoding(Json(text)), json::DecodingError);
    }
    EXPECT_THROW(iso8601FractionalDecoding(Json(1714566645)), json::DecodingError);
}

TEST(ISO8601FractionalDateCoding, WritesMillisecondsInUTC)
{
    const QDateTime date(QDate(2024, 5, 1), QTime(14, 30, 45, 7), QTimeZone(2 * 3600));
    EXPECT_EQ(iso8601FractionalEncoding(date), Json("2024-05-01T12:30:45.007Z"));
    EXPECT_EQ(iso8601FractionalDecoding(iso8601FractionalEncoding(date)), date);
    EXPECT_EQ(chunkDecoder().dateReader(), &iso8601FractionalDecoding);
}

TEST(ChunkDecoder, ReportsBadBytesAsDecodingErrors)
{
    const ChunkDecoder decoder;
    EXPECT_EQ(decoder.parse("{\"a\": [1, 2]}"), Json::parse(R"({"a": [1, 2]})"));
    const struct {
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"{\"a\": \"\xC3\x28\"}", "invalid UTF-8"},
        {"{\"a\": ", "unexpected end of input"},
        {"", "unexpected end of input"},
        {QByteArray(600, '['), "nested too deeply"},
        {"{\"a\": [1e400]}", "number out of range"},
        {"-999999999919e99999999999", "number out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            decoder.parse(c.bytes);
            ADD_FAILURE() << "no error";
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.localizedDescription(), QStringLiteral("The given data was not valid JSON."));
            ASSERT_EQ(error.underlyingErrors().size(), 1u);
            EXPECT_TRUE(describe(error.underlyingErrors().front()).contains(QLatin1String(c.reason)))
                << describe(error.underlyingErrors().front()).toStdString();
        }
    }
    // Brackets inside strings are text, not nesting.
    EXPECT_NO_THROW(decoder.parse("\"" + QByteArray(600, '[') + "\""));
}
