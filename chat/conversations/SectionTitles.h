#pragma once

// The date sections of the conversations list, as counted back from one moment in the user's
// calendar. The calendar work is done once, for `now`: its day, time of day, month and year in
// the user's zone. A date then costs its offset from UTC (looked up among the zone's spans
// already met) and integer arithmetic on its day and time, so a list of thousands of
// conversations gets its titles in about a millisecond.

#include "core/runtime/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <vector>

namespace vx {

class ConversationSectionTitles {
    Q_DECLARE_TR_FUNCTIONS(vx::ConversationSectionTitles)

public:
    explicit ConversationSectionTitles(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                       const QLocale& locale = QLocale());

    // "Today", "Yesterday", "This week", "Last week", "<n> weeks ago", "Last month", the
    // month's name, the month and year, or the year alone. Whole weeks, months and years are
    // counted from the date's wall-clock day and time to now's, in the user's zone, as the
    // calendar adds them (a month from January 31 is the last day of February).
    QString title(qint64 msecsSinceEpoch) const;
    QString title(const QDateTime& date) const { return title(date.toMSecsSinceEpoch()); }
    QString title(TimePoint date) const;

private:
    // A date as the user's wall clock shows it.
    struct Wall {
        qint64 day;  // Julian day
        qint64 time; // milliseconds into the day
        int year;
        int month;
        int dayOfMonth;
    };
    // A stretch of time over which the zone keeps one offset.
    struct Span {
        qint64 from; // inclusive, milliseconds since the epoch
        qint64 to;   // exclusive
        int offsetSeconds;
    };

    Wall wallOf(qint64 msecsSinceEpoch) const;
    int offsetAt(qint64 msecsSinceEpoch) const;
    QString monthTitle(const Wall& date, bool withYear, bool yearOnly) const;

    QTimeZone zone_;
    QLocale locale_;
    bool fixedOffset_ = false;
    int nowOffset_ = 0;
    Wall now_{};
    mutable std::vector<Span> spans_;
    mutable QHash<qint64, QString> monthTitles_;
    // Looked up once: a list asks for a title per conversation.
    QString today_ = tr("Today");
    QString yesterday_ = tr("Yesterday");
    QString thisWeek_ = tr("This week");
    QString lastWeek_ = tr("Last week");
    QString lastMonth_ = tr("Last month");
};

} // namespace vx
