#include "app/tray/MenuStatus.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace vx {

bool statusLineShown(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts)
{
    return isScanning || counts.processing > 0 || counts.queued > 0 || counts.uploadPending > 0 || isIndexingPaused;
}

QString statusText(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts)
{
    if (isIndexingPaused)
        return QCoreApplication::translate("vx::statusText", "Indexing paused");
    if (isScanning)
        return QCoreApplication::translate("vx::statusText", "Scanning documents\u2026");
    if (counts.queued >= 1)
        return QCoreApplication::translate("vx::statusText", "Indexing %1 documents\u2026").arg(counts.queued);
    if (counts.uploadPending >= 1)
        return QCoreApplication::translate("vx::statusText", "Syncing %1 document(s)\u2026").arg(counts.uploadPending);
    return {};
}

StatusIcon statusIcon(bool isScanning, bool isIndexingPaused, const PipelineStatus::Counts& counts)
{
    if (isIndexingPaused)
        return StatusIcon::paused;
    if (isScanning || counts.processing >= 1)
        return StatusIcon::spinner;
    if (counts.uploadPending >= 1)
        return StatusIcon::upload;
    return StatusIcon::none;
}

QString pauseBannerText(const std::optional<QDateTime>& resumeAt, const QDateTime& now, const QLocale& locale)
{
    if (!resumeAt)
        return QCoreApplication::translate("vx::pauseBannerText", "Vextaro is paused");
    const QDateTime local = resumeAt->toTimeZone(now.timeZone());
    if (local.date() == now.date().addDays(1))
        return QCoreApplication::translate("vx::pauseBannerText", "Vextaro is paused until tomorrow");
    return QCoreApplication::translate("vx::pauseBannerText", "Vextaro is paused until %1")
        .arg(locale.toString(local.time(), QLocale::ShortFormat));
}

} // namespace vx
