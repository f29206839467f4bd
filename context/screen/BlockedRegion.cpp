#include "context/screen/BlockedRegion.h"

namespace vx {

QRegion blockedRegion(const QList<StackedWindow>& stacked, const std::function<bool(const StackedWindow&)>& isBlocked,
                      qsizetype from)
{
    QRegion region;
    for (qsizetype i = qMax<qsizetype>(0, from); i < stacked.size(); ++i) {
        if (isBlocked(stacked[i]))
            region += stacked[i].geometry;
        else
            region -= stacked[i].geometry;
    }
    return region;
}

} // namespace vx
