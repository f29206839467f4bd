#include "platform/http/ISO8601.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vx::http::iso8601 {
namespace {

using namespace std::chrono;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool isLeap(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool digits(std::string_view text, std::size_t at, std::size_t count, unsigned& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return true;
}

} // namespace

QByteArray format(TimePoint date)
{
    const auto millis = floor<milliseconds>(date).time_since_epoch().count();
    std::int64_t days = millis >= 0 ? millis / 86400000 : (millis - 86399999) / 86400000;
    std::int64_t msOfDay = millis - days * 86400000;

    // civil_from_days
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;

    char buffer[48];
    const int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                                     static_cast<long long>(y), m, d, static_cast<long long>(msOfDay / 3600000),
                                     static_cast<long long>(msOfDay / 60000 % 60),
                                     static_cast<long long>(msOfDay / 1000 % 60),
                                     static_cast<long long>(msOfDay % 1000));
    return QByteArray(buffer, length);
}

bool fitsTimePoint(qint64 milliseconds)
{
    constexpr qint64 limit = std::chrono::duration_cast<std::chrono::milliseconds>(TimePoint::duration::max()).count() - 1;
    return milliseconds > -limit && milliseconds < limit;
}

std::optional<TimePoint> parse(std::string_view text)
{
    const auto milliseconds = parseMilliseconds(text);
    if (!milliseconds || !fitsTimePoint(*milliseconds))
        return std::nullopt;
    return TimePoint(duration_cast<TimePoint::duration>(std::chrono::milliseconds(*milliseconds)));
}

std::optional<qint64> parseMilliseconds(std::string_view text)
{
    unsigned year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month)
        || text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour)
        || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;

    // The fraction is required.
    std::size_t at = 19;
    if (text[at] != '.')
        return std::nullopt;
    ++at;
    unsigned millis = 0;
    std::size_t fractionDigits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (fractionDigits < 3)
            millis = millis * 10 + unsigned(text[at] - '0');
        ++fractionDigits;
        ++at;
    }
    if (fractionDigits == 0 || fractionDigits > 9)
        return std::nullopt;
    for (std::size_t i = fractionDigits; i < 3; ++i)
        millis *= 10;

    std::int64_t offsetMinutes = 0;
    if (at == text.size())
        return std::nullopt;
    if (text[at] == 'Z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        unsigned offsetHours, offsetMins;
        if (!digits(text, at + 1, 2, offsetHours) || at + 3 >= text.size() || text[at + 3] != ':'
            || !digits(text, at + 4, 2, offsetMins) || offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = std::int64_t(offsetHours) * 60 + offsetMins;
        if (text[at] == '-')
            offsetMinutes = -offsetMinutes;
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;

    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t seconds = days * 86400 + std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second
        - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

} // namespace vx::http::iso8601
