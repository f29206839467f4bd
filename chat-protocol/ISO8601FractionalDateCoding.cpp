#include "chat-protocol/ISO8601FractionalDateCoding.h"

#include "chat-protocol/DecodingError.h"
#include "chat-protocol/JsonReader.h"

#include <optional>

namespace vx {

namespace {

// Reads fixed-width decimal fields from the front of the text.
class Scanner {
public:
    explicit Scanner(QStringView text)
        : text_(text)
    {
    }

    std::optional<int> digits(qsizetype count)
    {
        if (text_.size() - position_ < count)
            return std::nullopt;
        int value = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = text_[position_ + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        position_ += count;
        return value;
    }

    bool skip(char16_t expected)
    {
        if (position_ < text_.size() && text_[position_] == expected) {
            ++position_;
            return true;
        }
        return false;
    }

    std::optional<char16_t> peek() const
    {
        return position_ < text_.size() ? std::optional<char16_t>(text_[position_].unicode()) : std::nullopt;
    }

    bool atEnd() const { return position_ == text_.size(); }

private:
    QStringView text_;
    qsizetype position_ = 0;
};

std::optional<QDateTime> parse(QStringView text, bool fractional)
{
    Scanner scanner(text);
    const auto year = scanner.digits(4);
    if (!year || !scanner.skip(u'-'))
        return std::nullopt;
    const auto month = scanner.digits(2);
    if (!month || !scanner.skip(u'-'))
        return std::nullopt;
    const auto day = scanner.digits(2);
    if (!day || !scanner.skip(u'T'))
        return std::nullopt;
    const auto hour = scanner.digits(2);
    if (!hour || !scanner.skip(u':'))
        return std::nullopt;
    const auto minute = scanner.digits(2);
    if (!minute || !scanner.skip(u':'))
        return std::nullopt;
    const auto second = scanner.digits(2);
    if (!second)
        return std::nullopt;
    int milliseconds = 0;
    if (fractional) {
        if (!scanner.skip(u'.'))
            return std::nullopt;
        // Milliseconds are kept; further digits are read and dropped.
        int count = 0;
        int scale = 100;
        while (const auto digit = scanner.digits(1)) {
            if (scale > 0) {
                milliseconds += *digit * scale;
                scale /= 10;
            }
            ++count;
        }
        if (count == 0)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    if (!scanner.skip(u'Z')) {
        const auto sign = scanner.peek();
        if (!sign || (*sign != u'+' && *sign != u'-'))
            return std::nullopt;
        scanner.skip(*sign);
        const auto offsetHours = scanner.digits(2);
        scanner.skip(u':');
        const auto offsetMinutes = scanner.digits(2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (*sign == u'-' ? -1 : 1);
    }
    if (!scanner.atEnd())
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace

QDateTime iso8601FractionalDecoding(const Json& value)
{
    const QString text = JsonReader::string(value);
    const auto date = parse(text, text.contains(u'.'));
    if (!date)
        throw DecodingError::dataCorrupted({}, QStringLiteral("Expected date string to be ISO8601-formatted"));
    return *date;
}

Json iso8601FractionalEncoding(const QDateTime& date)
{
    return Json(date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString());
}

} // namespace vx
