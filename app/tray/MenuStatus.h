#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>

namespace vx {

// What the tray menu shows of the document pipeline. The scanning and pause flags are
// observed; the counts are read by a poll while the menu is open.
class PipelineStatus : public QObject {
    Q_OBJECT
public:
    struct Counts {
        int queued = 0;
        int processing = 0;
        int failed = 0;
        int uploadPending = 0;
    };

    using QObject::QObject;
    ~PipelineStatus() override = default;

    virtual bool isScanning() const = 0;
    virtual bool isIndexingPaused() const = 0;
    // Reads the processing queue and the upload buffer; may hop to their actors.
    virtual QCoro::Task<Counts> readCounts() = 0;

Q_SIGNALS:
    // The scanning or pause flag changed.
    void changed();
};

enum class StatusIcon { none, paused, spinner, upload };

// The status line: shown when any of these holds.
bool statusLineShown(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts);
// "Indexing paused", "Scanning documents…", "Indexing N documents…", "Syncing N document(s)…"
// or the empty text, the first rule that applies.
QString statusText(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts);
StatusIcon statusIcon(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts);

// "Vextaro is paused", "... until tomorrow" when the resume time falls on the next calendar
// day in `now`'s time zone, else "... until " and the time of day in the locale's short form.
QString pauseBannerText(const std::optional<QDateTime>& resumeAt, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace vx
