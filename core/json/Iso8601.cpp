#include "core/json/Iso8601.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vx::json::iso8601 {
namespace {

using namespace std::chrono;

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
    const auto millis = floor<milliseconds>(date);
    const auto day = floor<days>(millis);
    const year_month_day ymd(day);
    const hh_mm_ss time(millis - day);

    char buffer[48];
    const int length = std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", int(ymd.year()), unsigned(ymd.month()),
        unsigned(ymd.day()), static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
        static_cast<long long>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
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
    if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-'
        || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':'
        || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    const year_month_day date{std::chrono::year(int(year)), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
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

    const std::int64_t seconds = std::int64_t(sys_days(date).time_since_epoch().count()) * 86400 + std::int64_t(hour) * 3600
                                 + std::int64_t(minute) * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

std::optional<qint64> parseLenientMilliseconds(std::string_view text)
{
    std::size_t at = 0;
    auto field = [&](std::size_t count, unsigned& value) {
        if (!digits(text, at, count, value))
            return false;
        at += count;
        return true;
    };
    auto skip = [&](char expected) {
        if (at < text.size() && text[at] == expected) {
            ++at;
            return true;
        }
        return false;
    };
    unsigned year, month, day, hour, minute, second;
    if (!field(4, year) || !skip('-') || !field(2, month) || !skip('-') || !field(2, day) || !skip('T') || !field(2, hour)
        || !skip(':') || !field(2, minute) || !skip(':') || !field(2, second))
        return std::nullopt;
    // A full stop anywhere means a fraction: milliseconds are kept, further digits dropped.
    unsigned millis = 0;
    if (text.find('.') != std::string_view::npos) {
        if (!skip('.'))
            return std::nullopt;
        std::size_t count = 0;
        unsigned scale = 100;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            millis += unsigned(text[at] - '0') * scale;
            scale /= 10;
            ++count;
            ++at;
        }
        if (count == 0)
            return std::nullopt;
    }
    std::int64_t offsetMinutes = 0;
    if (!skip('Z')) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
            return std::nullopt;
        const bool negative = text[at] == '-';
        ++at;
        unsigned offsetHours, offsetMins;
        if (!field(2, offsetHours))
            return std::nullopt;
        skip(':');
        if (!field(2, offsetMins) || offsetHours > 23 || offsetMins > 59)
            return std::nullopt;
        offsetMinutes = (std::int64_t(offsetHours) * 60 + offsetMins) * (negative ? -1 : 1);
    }
    if (at != text.size())
        return std::nullopt;
    const year_month_day date{std::chrono::year(int(year)), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t seconds = std::int64_t(sys_days(date).time_since_epoch().count()) * 86400 + std::int64_t(hour) * 3600
                                 + std::int64_t(minute) * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

} // namespace vx::json::iso8601
