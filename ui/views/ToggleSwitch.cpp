#include "ui/views/ToggleSwitch.h"

#include "ui/style/Styles.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace vx {
namespace {

constexpr QSize trackSize(40, 22);
constexpr int knobInset = 2;
// Room around the track for the focus ring.
constexpr int ringMargin = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const
{
    return trackSize + QSize(2 * ringMargin, 2 * ringMargin);
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return sizeHint();
}

bool ToggleSwitch::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool on = isChecked();
    const QPalette& colours = palette();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter.setOpacity(0.45);

    const QRectF track(QPointF((width() - trackSize.width()) / 2.0, (height() - trackSize.height()) / 2.0),
                       QSizeF(trackSize));
    const qreal radius = track.height() / 2;
    QColor off = colours.color(QPalette::WindowText);
    off.setAlphaF(isDown() ? 0.32 : 0.22);
    QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);
    if (isDown())
        highlight = highlight.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? highlight : off);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobSize = track.height() - 2 * knobInset;
    const qreal knobX = on ? track.right() - knobInset - knobSize : track.left() + knobInset;
    const QRectF knob(knobX, track.top() + knobInset, knobSize, knobSize);
    painter.setBrush(style::shade(0.16));
    painter.drawEllipse(knob.translated(0, 0.75));
    painter.setBrush(style::tint(1.0));
    painter.drawEllipse(knob);

    // Only a focus reached from the keyboard gets the ring, as the platform styles do.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        QPen ring(colours.color(QPalette::Active, QPalette::Highlight), 2);
        painter.setOpacity(1.0);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        const QRectF around = track.adjusted(-2, -2, 2, 2);
        painter.drawRoundedRect(around, radius + 2, radius + 2);
    }
}

} // namespace vx
