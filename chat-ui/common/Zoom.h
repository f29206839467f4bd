#pragma once

// The chat zoom level: a property of the chat's root widget that every chat view below it
// follows. Font sizes, the loading dots and the circular buttons scale with it; spacings,
// paddings, radii, line widths and shadows do not. Outside a zoomed root it reads 1.0.

#include <QEvent>
#include <QFont>

class QWidget;

namespace vx::chatui {

// The zoom level of the nearest ancestor (or `widget` itself) that carries one, else 1.0.
double zoomLevel(const QWidget* widget);

// Sets the zoom level of `root` and sends a ZoomChangeEvent to it and every widget below it,
// so views rebuild their fonts and sizes at once. Any value is taken as it is.
void setZoomLevel(QWidget* root, double zoom);

// Sent by setZoomLevel; views that scale with the zoom level handle it in event().
QEvent::Type zoomChangeEventType();

// The application's font `points` × zoom logical pixels high, in `weight`.
QFont zoomedFont(const QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal);

} // namespace vx::chatui
