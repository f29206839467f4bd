#include "chat-ui/common/CircularIconButton.h"

#include "chat-ui/common/Zoom.h"
#include "ui/symbols/SymbolIcons.h"

#include <QPainter>

#include <cmath>

namespace vx::chatui {

CircularIconButton::CircularIconButton(qreal iconScale, QString icon, QColor fg, QColor bg, qreal size,
                                       std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , iconScale_(iconScale)
    , icon_(std::move(icon))
    , fg_(std::move(fg))
    , bg_(std::move(bg))
    , size_(size)
    , action_(std::move(action))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) {
            // The action may replace it (or delete this button); run a copy.
            const auto action = action_;
            action();
        }
    });
}

qreal CircularIconButton::diameter() const
{
    return zoomLevel(this) * size_;
}

void CircularIconButton::setSymbol(const QString& icon)
{
    if (icon_ == icon)
        return;
    icon_ = icon;
    update();
}

void CircularIconButton::setForeground(const QColor& fg)
{
    fg_ = fg;
    update();
}

void CircularIconButton::setBackground(const QColor& bg)
{
    bg_ = bg;
    update();
}

void CircularIconButton::setAction(std::function<void()> action)
{
    action_ = std::move(action);
}

QSize CircularIconButton::sizeHint() const
{
    const int side = std::max(1, int(std::ceil(diameter() - 1e-9)));
    return {side, side};
}

bool CircularIconButton::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType()) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

void CircularIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const qreal side = diameter();
    const QRectF disc(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(bg_);
    painter.drawEllipse(disc);
    const qreal iconSide = iconScale_ * side;
    if (iconSide <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    const QPixmap symbol = symbols::tinted(icon_, iconSide, fg_, dpr);
    const QRectF target(disc.center() - QPointF(iconSide / 2, iconSide / 2), QSizeF(iconSide, iconSide));
    painter.drawPixmap(target, symbol, QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

} // namespace vx::chatui
