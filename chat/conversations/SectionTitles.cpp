#include "chat/conversations/SectionTitles.h"

#include <QDate>

#include <algorithm>
#include <limits>

namespace vx {
namespace {

constexpr qint64 sectionDayMs = 24 * 60 * 60 * 1000;
constexpr qint64 sectionEpochJulianDay = 2440588; // 1970-01-01

qint64 sectionFloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int sectionDaysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

} // namespace

ConversationSectionTitles::ConversationSectionTitles(const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
    : zone_(zone)
    , locale_(locale)
    , fixedOffset_(!zone.hasTransitions())
{
    now_ = wallOf(now.toMSecsSinceEpoch());
}

QString ConversationSectionTitles::title(TimePoint date) const
{
    return title(std::chrono::duration_cast<Milliseconds>(date.time_since_epoch()).count());
}

int ConversationSectionTitles::offsetAt(qint64 msecsSinceEpoch) const
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
    // Zones without a history of changes (UTC, a fixed offset) answer at once.
    if (fixedOffset_)
        return zone_.offsetFromUtc(at);
    auto span = std::upper_bound(spans_.begin(), spans_.end(), msecsSinceEpoch,
                                 [](qint64 value, const Span& candidate) { return value < candidate.from; });
    if (span != spans_.begin() && msecsSinceEpoch < std::prev(span)->to)
        return std::prev(span)->offsetSeconds;
    // A span not met yet: from the zone's transition at or before the date to the next one.
    Span found{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), zone_.offsetFromUtc(at)};
    const QTimeZone::OffsetData previous = zone_.previousTransition(at.addMSecs(1));
    if (previous.atUtc.isValid())
        found.from = std::min(previous.atUtc.toMSecsSinceEpoch(), msecsSinceEpoch);
    const QTimeZone::OffsetData next = zone_.nextTransition(at);
    if (next.atUtc.isValid())
        found.to = std::max(next.atUtc.toMSecsSinceEpoch(), msecsSinceEpoch + 1);
    // Spans never overlap: a neighbour met before bounds this one.
    if (span != spans_.end())
        found.to = std::min(found.to, span->from);
    if (span != spans_.begin())
        found.from = std::max(found.from, std::prev(span)->to);
    spans_.insert(span, found);
    return found.offsetSeconds;
}

ConversationSectionTitles::Wall ConversationSectionTitles::wallOf(qint64 msecsSinceEpoch) const
{
    const qint64 local = msecsSinceEpoch + qint64(offsetAt(msecsSinceEpoch)) * 1000;
    Wall wall{};
    const qint64 day = sectionFloorDiv(local, sectionDayMs);
    wall.day = day + sectionEpochJulianDay;
    wall.time = local - day * sectionDayMs;
    QDate::fromJulianDay(wall.day).getDate(&wall.year, &wall.month, &wall.dayOfMonth);
    return wall;
}

QString ConversationSectionTitles::monthTitle(const Wall& date, bool withYear, bool yearOnly) const
{
    const qint64 key = (qint64(date.year) * 12 + date.month) * 4 + (yearOnly ? 2 : withYear ? 1 : 0);
    auto known = monthTitles_.constFind(key);
    if (known == monthTitles_.cend()) {
        const QString format = yearOnly   ? QStringLiteral("yyyy")
                               : withYear ? QStringLiteral("MMMM yyyy")
                                          : QStringLiteral("MMMM");
        known = monthTitles_.insert(key, locale_.toString(QDate(date.year, date.month, date.dayOfMonth), format));
    }
    return *known;
}

QString ConversationSectionTitles::title(qint64 msecsSinceEpoch) const
{
    const Wall date = wallOf(msecsSinceEpoch);
    const Wall& now = now_;
    if (date.day == now.day)
        return today_;
    if (date.day == now.day - 1)
        return yesterday_;

    // Whole units from the date to now: the largest count that, added to the date, does not
    // pass now (for a date after now, the count taken away that does not pass it, negated).
    // Only the last unit needs a look at the day and time it lands on.
    const bool past = date.day < now.day;
    const int nowMonthLength = sectionDaysInMonth(now.year, now.month);
    qint64 weeks = 0, months = 0, years = 0;
    if (past) {
        weeks = sectionFloorDiv(now.day - date.day - (date.time > now.time ? 1 : 0), 7);
        const int landsOn = std::min(date.dayOfMonth, nowMonthLength);
        const bool monthFits = landsOn < now.dayOfMonth || (landsOn == now.dayOfMonth && date.time <= now.time);
        months = (qint64(now.year) * 12 + now.month) - (qint64(date.year) * 12 + date.month) - (monthFits ? 0 : 1);
        const int yearDay =
            (date.month == 2 && date.dayOfMonth == 29 && !QDate::isLeapYear(now.year)) ? 28 : date.dayOfMonth;
        const bool yearFits = date.month < now.month
                              || (date.month == now.month
                                  && (yearDay < now.dayOfMonth || (yearDay == now.dayOfMonth && date.time <= now.time)));
        years = qint64(now.year) - date.year - (yearFits ? 0 : 1);
    } else {
        weeks = -sectionFloorDiv(date.day - now.day - (date.time < now.time ? 1 : 0), 7);
        const int landsOn = std::min(date.dayOfMonth, nowMonthLength);
        const bool monthFits = landsOn > now.dayOfMonth || (landsOn == now.dayOfMonth && date.time >= now.time);
        months = -((qint64(date.year) * 12 + date.month) - (qint64(now.year) * 12 + now.month) - (monthFits ? 0 : 1));
        const int yearDay =
            (date.month == 2 && date.dayOfMonth == 29 && !QDate::isLeapYear(now.year)) ? 28 : date.dayOfMonth;
        const bool yearFits = date.month > now.month
                              || (date.month == now.month
                                  && (yearDay > now.dayOfMonth || (yearDay == now.dayOfMonth && date.time >= now.time)));
        years = -(qint64(date.year) - now.year - (yearFits ? 0 : 1));
    }
    if (weeks == 0)
        return thisWeek_;
    if (weeks == 1)
        return lastWeek_;
    if (months == 1)
        return lastMonth_;
    if (months == 0)
        return tr("%1 weeks ago").arg(weeks);
    if (years == 0)
        return monthTitle(date, false, false);
    return months < 4 ? monthTitle(date, true, false) : monthTitle(date, false, true);
}

} // namespace vx
