#pragma once

#include <QGradientStops>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointF>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace vx {

// Sweeps a soft band of light diagonally across a widget, over and over, to mark content that
// is still loading: a linear gradient whose end points travel from outside the leading top
// corner to outside the trailing bottom corner, applied as a mask, an overlay or a background.
class ShimmerEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    enum class Mode { overlay, mask, background };

    // How the sweep is timed: a wait, then a linear sweep of `duration`; repeated forever
    // (back and forth when `bounces`).
    struct Animation {
        int durationMs = 1500;
        int delayMs = 250;
        bool bounces = false;
    };

    struct EndPoints {
        QPointF start;
        QPointF end;
        bool operator==(const EndPoints&) const = default;
    };

    static Animation defaultAnimation();
    // Black at 0.3, black, black at 0.3, evenly spaced.
    static QGradientStops defaultGradient();
    static constexpr qreal defaultBandSize = 0.3;

    explicit ShimmerEffect(Animation animation = defaultAnimation(), QGradientStops gradient = defaultGradient(),
                           qreal bandSize = defaultBandSize, Mode mode = Mode::mask,
                           QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver,
                           QObject* parent = nullptr);
    ~ShimmerEffect() override;

    qreal min() const { return min_; }
    qreal max() const { return max_; }
    Mode mode() const { return mode_; }

    // The gradient's end points in unit coordinates of the widget (x from the left edge, y
    // from the top, whatever the direction) at either end of the sweep.
    static EndPoints endPoints(Qt::LayoutDirection direction, bool isInitialState, qreal min, qreal max);
    // Between the two ends: 0 is the initial state, 1 the final one.
    EndPoints endPointsAt(Qt::LayoutDirection direction, qreal progress) const;

    // Where the sweep is (0 to 1); moved by the animation, or by hand in tests.
    qreal progress() const { return progress_; }
    void setProgress(qreal progress);
    // The sweep begins on the turn after the effect first draws, not while it draws.
    bool isInitialState() const { return isInitialState_; }

protected:
    void draw(QPainter* painter) override;

private:
    void begin();
    void animationStep(int loop, qreal elapsedMs);

    Animation animation_;
    QGradientStops gradient_;
    qreal min_;
    qreal max_;
    Mode mode_;
    QPainter::CompositionMode blendMode_;
    qreal progress_ = 0;
    bool isInitialState_ = true;
    bool beginQueued_ = false;
    QPointer<QVariantAnimation> sweep_;
};

// Applies a new shimmer to `widget` when `active` (replacing its effect), else removes a
// shimmer it carries and leaves it plain. Returns the effect, or null.
ShimmerEffect* shimmering(QWidget* widget, bool active,
                          ShimmerEffect::Animation animation = ShimmerEffect::defaultAnimation(),
                          QGradientStops gradient = ShimmerEffect::defaultGradient(),
                          qreal bandSize = ShimmerEffect::defaultBandSize,
                          ShimmerEffect::Mode mode = ShimmerEffect::Mode::mask);
// The second form: a linear sweep of `durationSeconds` after `delaySeconds`, forever, back and
// forth when `bounce`, with the default gradient, band and mask.
ShimmerEffect* shimmering(QWidget* widget, bool active, double durationSeconds, bool bounce, double delaySeconds);

} // namespace vx
