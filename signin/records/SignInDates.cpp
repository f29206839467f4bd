#include "signin/records/SignInDates.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vx::signin_dates {
namespace {

constexpr double limitSeconds = 9.0e9;

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

std::optional<TimePoint> parseWith(const QRegularExpression& pattern, const QString& text, bool literalZ)
{
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).isEmpty() ? 0 : match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (!literalZ && zone != QLatin1String("Z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.mid(2, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    const QDateTime dateTime(date, time, QTimeZone(offsetSeconds));
    if (!dateTime.isValid())
        return std::nullopt;
    return TimePoint(std::chrono::milliseconds(dateTime.toMSecsSinceEpoch()));
}

} // namespace

double secondsSince1970(TimePoint instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

TimePoint fromSecondsSince1970(double seconds)
{
    if (std::isnan(seconds))
        seconds = 0;
    seconds = std::clamp(seconds, -limitSeconds, limitSeconds);
    // Whole microseconds: far finer than any expiry needs, and exact through a round trip.
    const auto micros = std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(micros));
}

TimePoint adding(TimePoint instant, double seconds)
{
    return fromSecondsSince1970(secondsSince1970(instant) + seconds);
}

std::optional<double> parseNumber(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<TimePoint> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})()(Z|[+-]\d{2}:?\d{2})$)"));
    return parseWith(pattern, text, false);
}

std::optional<TimePoint> parseDateTimeWithMilliseconds(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(Z|[+-]\d{2}:\d{2}(?::\d{2})?)$)"));
    return parseWith(pattern, text, false);
}

std::optional<TimePoint> parseUTCMilliseconds(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{3})(Z)$)"));
    return parseWith(pattern, text, true);
}

QString describe(TimePoint instant)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

} // namespace vx::signin_dates

namespace vx {

std::optional<double> numericValue(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return signin_dates::parseNumber(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

std::optional<double> numericValue(const Json* value)
{
    return value ? numericValue(*value) : std::nullopt;
}

} // namespace vx
