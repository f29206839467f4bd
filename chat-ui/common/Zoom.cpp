#include "chat-ui/common/Zoom.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace vx::chatui {
namespace {
constexpr const char* zoomProperty = "vxChatZoomLevel";
}

double zoomLevel(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(zoomProperty);
        if (value.isValid())
            return value.toDouble();
    }
    return 1.0;
}

QEvent::Type zoomChangeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void setZoomLevel(QWidget* root, double zoom)
{
    if (!root)
        return;
    root->setProperty(zoomProperty, zoom);
    QEvent event(zoomChangeEventType());
    QApplication::sendEvent(root, &event);
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        QEvent childEvent(zoomChangeEventType());
        QApplication::sendEvent(child, &childEvent);
    }
}

QFont zoomedFont(const QWidget* widget, qreal points, QFont::Weight weight)
{
    // A point of the chat's measures is a logical pixel; QFont's points follow the display's
    // logical resolution, so convert, keeping fractions (zoom 0.5 gives 6.5-pixel text).
    const qreal dpi = widget ? widget->logicalDpiY() : 96.0;
    QFont font = QApplication::font();
    font.setPointSizeF(points * zoomLevel(widget) * 72.0 / (dpi > 0 ? dpi : 96.0));
    font.setWeight(weight);
    return font;
}

} // namespace vx::chatui
