#pragma once

#include "platform/x11/StackedWindow.h"

#include <QList>
#include <QRegion>

#include <functional>

namespace vx {

// The part of the screen where windows of blocked applications show, from the windows
// stacked from position `from` upwards (bottom to top): a blocked window adds its rectangle,
// any other window covers what lies beneath it.
QRegion blockedRegion(const QList<StackedWindow>& stacked, const std::function<bool(const StackedWindow&)>& isBlocked,
                      qsizetype from = 0);

} // namespace vx
