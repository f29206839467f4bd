#include "ui/shimmer/ShimmerEffect.h"

#include "ui/style/Styles.h"

#include <QLinearGradient>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

namespace vx {

ShimmerEffect::Animation ShimmerEffect::defaultAnimation()
{
    return {};
}

QGradientStops ShimmerEffect::defaultGradient()
{
    return {{0.0, style::shade(0.3)}, {0.5, style::shade(1.0)}, {1.0, style::shade(0.3)}};
}

ShimmerEffect::ShimmerEffect(Animation animation, QGradientStops gradient, qreal bandSize, Mode mode,
                             QPainter::CompositionMode blendMode, QObject* parent)
    : QGraphicsEffect(parent)
    , animation_(animation)
    , gradient_(std::move(gradient))
    , min_(0 - bandSize)
    , max_(1 + bandSize)
    , mode_(mode)
    , blendMode_(blendMode)
{
}

ShimmerEffect::~ShimmerEffect()
{
    if (sweep_)
        sweep_->stop();
}

ShimmerEffect::EndPoints ShimmerEffect::endPoints(Qt::LayoutDirection direction, bool isInitialState, qreal min, qreal max)
{
    if (direction == Qt::RightToLeft)
        return isInitialState ? EndPoints{{max, min}, {1, 0}} : EndPoints{{0, 1}, {min, max}};
    return isInitialState ? EndPoints{{min, min}, {0, 0}} : EndPoints{{1, 1}, {max, max}};
}

ShimmerEffect::EndPoints ShimmerEffect::endPointsAt(Qt::LayoutDirection direction, qreal progress) const
{
    const EndPoints from = endPoints(direction, true, min_, max_);
    const EndPoints to = endPoints(direction, false, min_, max_);
    const auto lerp = [progress](QPointF a, QPointF b) { return a + (b - a) * progress; };
    return {lerp(from.start, to.start), lerp(from.end, to.end)};
}

void ShimmerEffect::setProgress(qreal progress)
{
    progress_ = std::clamp<qreal>(progress, 0, 1);
    update();
}

void ShimmerEffect::begin()
{
    isInitialState_ = false;
    if (sweep_)
        return;
    auto* sweep = new QVariantAnimation(this);
    const int loopMs = animation_.delayMs + animation_.durationMs;
    sweep->setStartValue(0.0);
    sweep->setEndValue(qreal(loopMs));
    sweep->setDuration(std::max(1, loopMs));
    sweep->setLoopCount(-1);
    connect(sweep, &QVariantAnimation::valueChanged, this,
            [this, sweep](const QVariant& value) { animationStep(sweep->currentLoop(), value.toReal()); });
    sweep_ = sweep;
    sweep->start();
}

void ShimmerEffect::animationStep(int loop, qreal elapsedMs)
{
    const qreal moving = elapsedMs - animation_.delayMs;
    qreal progress = moving <= 0 ? 0 : (animation_.durationMs > 0 ? moving / animation_.durationMs : 1);
    if (animation_.bounces && loop % 2 == 1)
        progress = 1 - progress;
    setProgress(progress);
}

void ShimmerEffect::draw(QPainter* painter)
{
    if (isInitialState_ && !beginQueued_) {
        beginQueued_ = true;
        QMetaObject::invokeMethod(this, &ShimmerEffect::begin, Qt::QueuedConnection);
    }
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (content.isNull())
        return;
    const QRectF area(offset, content.deviceIndependentSize());
    const QWidget* widget = qobject_cast<QWidget*>(parent());
    const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : Qt::LeftToRight;
    const EndPoints points = endPointsAt(direction, progress_);
    const auto place = [&area](QPointF unit) {
        return QPointF(area.left() + unit.x() * area.width(), area.top() + unit.y() * area.height());
    };
    QLinearGradient gradient(place(points.start), place(points.end));
    gradient.setStops(gradient_);

    switch (mode_) {
    case Mode::mask: {
        QPixmap masked = content;
        QPainter maskPainter(&masked);
        maskPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient local(place(points.start) - area.topLeft(), place(points.end) - area.topLeft());
        local.setStops(gradient_);
        maskPainter.fillRect(QRectF(QPointF(0, 0), area.size()), local);
        maskPainter.end();
        painter->drawPixmap(offset, masked);
        break;
    }
    case Mode::overlay:
        painter->drawPixmap(offset, content);
        painter->save();
        painter->setCompositionMode(blendMode_);
        painter->fillRect(area, gradient);
        painter->restore();
        break;
    case Mode::background:
        painter->fillRect(area, gradient);
        painter->drawPixmap(offset, content);
        break;
    }
}

ShimmerEffect* shimmering(QWidget* widget, bool active, ShimmerEffect::Animation animation, QGradientStops gradient,
                          qreal bandSize, ShimmerEffect::Mode mode)
{
    if (!active) {
        if (qobject_cast<ShimmerEffect*>(widget->graphicsEffect()))
            widget->setGraphicsEffect(nullptr);
        return nullptr;
    }
    auto* effect = new ShimmerEffect(animation, std::move(gradient), bandSize, mode);
    widget->setGraphicsEffect(effect);
    return effect;
}

ShimmerEffect* shimmering(QWidget* widget, bool active, double durationSeconds, bool bounce, double delaySeconds)
{
    const ShimmerEffect::Animation animation{qRound(durationSeconds * 1000), qRound(delaySeconds * 1000), bounce};
    return shimmering(widget, active, animation);
}

} // namespace vx
