#pragma once

#include "shell/apps/DesktopEntry.h"

#include <QIcon>
#include <QImage>
#include <QList>

namespace vx {

// The icon under which an application is shown: the icons its running window offers, when
// there are any; else its entry's Icon, a name in the icon theme or an absolute path read as
// an image (within Qt's allocation limit for images); else the generic application icon.
// On the GUI thread, with a QGuiApplication.
QIcon appIcon(const DesktopEntry& entry, const QList<QImage>& windowIcons = {});

// The theme's "application-x-executable", or a plain drawn one when the theme has none.
QIcon genericApplicationIcon();

} // namespace vx
