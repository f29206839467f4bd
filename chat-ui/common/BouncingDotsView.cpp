#include "chat-ui/common/BouncingDotsView.h"

#include "chat-ui/common/ChatStyle.h"
#include "chat-ui/common/Zoom.h"
#include "core/runtime/Scheduler.h"
#include "ui/style/Styles.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vx::chatui {
namespace {
constexpr qreal dotsSwingSeconds = 0.6;
constexpr qreal dotsDelayStepSeconds = 0.2;
constexpr qreal dotsPoints = 6;
constexpr qreal dotsSpacing = 4;
constexpr qreal dotsCaptionSpacing = 8;
constexpr qreal dotsCaptionPoints = 14;
// Redraws while animating; about one frame of a 60 Hz display.
constexpr Milliseconds dotsFrameInterval{16};
} // namespace

BouncingDotsView::BouncingDotsView(std::optional<QString> text, QWidget* parent, Scheduler& scheduler)
    : QWidget(parent)
    , text_(std::move(text))
    , scheduler_(scheduler)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_.value_or(QString()));
}

BouncingDotsView::~BouncingDotsView() = default;

qreal BouncingDotsView::dotDiameter() const
{
    return dotsPoints * zoomLevel(this);
}

QFont BouncingDotsView::captionFont() const
{
    return zoomedFont(this, dotsCaptionPoints, QFont::DemiBold);
}

qreal BouncingDotsView::dotPhase(int index) const
{
    if (!animating_)
        return 0;
    const qreal elapsed = std::chrono::duration<qreal>(scheduler_.now() - startedAt_).count() - dotsDelayStepSeconds * index;
    if (elapsed <= 0)
        return 0;
    // Ease in and out towards the full state, then back, forever.
    const qreal swings = elapsed / dotsSwingSeconds;
    const qreal whole = std::floor(swings);
    const qreal eased = easeInOut(swings - whole);
    return std::fmod(whole, 2.0) == 0 ? eased : 1 - eased;
}

void BouncingDotsView::setAnimating(bool animating)
{
    if (animating_ == animating)
        return;
    animating_ = animating;
    frames_.cancel();
    if (animating) {
        startedAt_ = scheduler_.now();
        frames_ = scheduler_.scheduleRepeating(dotsFrameInterval, [this] { update(); });
    }
    update();
}

void BouncingDotsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setAnimating(true);
}

void BouncingDotsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setAnimating(false);
}

bool BouncingDotsView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange) {
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

QSize BouncingDotsView::sizeHint() const
{
    const qreal dot = dotDiameter();
    qreal width = 3 * dot + 2 * dotsSpacing;
    qreal height = dot;
    if (text_) {
        const QFontMetricsF metrics(captionFont());
        width += dotsCaptionSpacing + metrics.horizontalAdvance(*text_);
        height = std::max(height, metrics.height());
    }
    return {int(std::ceil(width - 1e-9)), int(std::ceil(height - 1e-9))};
}

void BouncingDotsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::brand());
    const qreal dot = dotDiameter();
    const qreal centreY = height() / 2.0;
    for (int index = 0; index < 3; ++index) {
        const qreal centreX = dot / 2 + index * (dot + dotsSpacing);
        const qreal side = dot * dotScale(index);
        painter.setOpacity(dotOpacity(index));
        painter.drawEllipse(QPointF(centreX, centreY), side / 2, side / 2);
    }
    if (text_) {
        painter.setOpacity(1);
        painter.setFont(captionFont());
        painter.setPen(palette().color(QPalette::WindowText));
        const qreal left = 3 * dot + 2 * dotsSpacing + dotsCaptionSpacing;
        painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                         *text_);
    }
}

} // namespace vx::chatui
