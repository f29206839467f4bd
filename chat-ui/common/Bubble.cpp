#include "chat-ui/common/Bubble.h"

#include "ui/style/Styles.h"

#include <QCache>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::chatui {
namespace {

constexpr qreal bubbleCornerRadius = 20;
constexpr qreal bubbleShadowBlur = 8;
constexpr qreal bubbleShadowOffsetY = 4;

QColor bubbleShadowColor(BubbleStyle style)
{
    if (style == BubbleStyle::primary) {
        return style::brand(0.3);
    }
    return style::shade(0.1);
}

qreal bubbleRadius(const QSizeF& size)
{
    return std::min({bubbleCornerRadius, size.width() / 2, size.height() / 2});
}

// Gaussian blur of an 8-bit alpha plane, in place, separably.
void bubbleBlurAlpha(std::vector<float>& plane, int width, int height, qreal sigma)
{
    const int reach = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(std::size_t(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[std::size_t(i + reach)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[std::size_t(i + reach)];
    }
    for (float& k : kernel)
        k /= sum;
    std::vector<float> scratch(plane.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float value = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int sx = x + i;
                if (sx >= 0 && sx < width)
                    value += plane[std::size_t(y * width + sx)] * kernel[std::size_t(i + reach)];
            }
            scratch[std::size_t(y * width + x)] = value;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float value = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int sy = y + i;
                if (sy >= 0 && sy < height)
                    value += scratch[std::size_t(sy * width + x)] * kernel[std::size_t(i + reach)];
            }
            plane[std::size_t(y * width + x)] = value;
        }
}

// The blurred shadow of a card of `cardSize`, covering the card grown by the blur on every
// side (offset not applied), in `color`.
QPixmap bubbleRenderShadow(QSizeF cardSize, const QColor& color, qreal dpr)
{
    const qreal margin = 2 * bubbleShadowBlur;
    const QSize pixels(int(std::ceil((cardSize.width() + 2 * margin) * dpr)),
                       int(std::ceil((cardSize.height() + 2 * margin) * dpr)));
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), cardSize), bubbleRadius(cardSize), bubbleRadius(cardSize));
        painter.fillPath(path, style::shade(1.0));
    }
    std::vector<float> plane(std::size_t(pixels.width()) * std::size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            plane[std::size_t(y * pixels.width() + x)] = float(qAlpha(line[x])) / 255.f;
    }
    // A blur radius of 8 spreads like a Gaussian of half that deviation.
    bubbleBlurAlpha(plane, pixels.width(), pixels.height(), bubbleShadowBlur / 2 * dpr);
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    const float red = float(color.redF()), green = float(color.greenF()), blue = float(color.blueF()),
                alpha = float(color.alphaF());
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const float a = std::clamp(plane[std::size_t(y * pixels.width() + x)] * alpha, 0.f, 1.f);
            line[x] = qRgba(qRound(red * a * 255), qRound(green * a * 255), qRound(blue * a * 255), qRound(a * 255));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(shadow);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

struct BubbleShadowKey {
    int style;
    int width; // in 1/4 logical pixels; zero for the stretchable shadow
    int height;
    int dpr; // in 1/100
    friend bool operator==(const BubbleShadowKey&, const BubbleShadowKey&) = default;
};

size_t qHash(const BubbleShadowKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.style, key.width, key.height, key.dpr);
}

// A cached shadow, the colour of its fully shaded middle, and for a stretched shadow the
// one-pixel strips that repeat along its edges (left, right, top, bottom).
struct BubbleShadow {
    QPixmap pixmap;
    QImage image;
    QColor middle;
    QPixmap edges[4];
};

QCache<BubbleShadowKey, BubbleShadow>& bubbleShadowCache()
{
    static QCache<BubbleShadowKey, BubbleShadow> cache(256);
    return cache;
}

BubbleShadow& bubbleCachedShadow(BubbleShadowKey key, QSizeF cardSize, BubbleStyle style, qreal dpr)
{
    auto& cache = bubbleShadowCache();
    if (BubbleShadow* found = cache.object(key))
        return *found;
    const QPixmap pixmap = bubbleRenderShadow(cardSize, bubbleShadowColor(style), dpr);
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
    cache.insert(key, new BubbleShadow{pixmap, std::move(image), QColor::fromRgba(qUnpremultiply(middle)), {}});
    return *cache.object(key);
}

// The strip of `shadow` in device pixels `from` (one line), repeated into a tile of 256 lines so
// that a long edge is drawn in a few blits, as a pixmap at `dpr`.
const QPixmap& bubbleEdgeTile(BubbleShadow& shadow, int edge, const QRect& from, qreal dpr)
{
    QPixmap& tile = shadow.edges[edge];
    if (tile.isNull()) {
        constexpr int repeats = 256;
        const bool across = from.height() == 1; // a line across a side edge, repeated downwards
        QImage image(across ? QSize(from.width(), repeats) : QSize(repeats, from.height()),
                     QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            const auto* in = reinterpret_cast<const QRgb*>(shadow.image.constScanLine(from.top() + (across ? 0 : y)));
            for (int x = 0; x < image.width(); ++x)
                out[x] = in[from.left() + (across ? x : 0)];
        }
        tile = QPixmap::fromImage(image);
        tile.setDevicePixelRatio(dpr);
    }
    return tile;
}

} // namespace

void paintBubbleBackground(QPainter& painter, const QRectF& card, BubbleStyle style, Qt::LayoutDirection direction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const qreal radius = bubbleRadius(card.size());
    path.addRoundedRect(card, radius, radius);
    if (style == BubbleStyle::primary) {
        const bool leftToRight = direction == Qt::LeftToRight;
        QLinearGradient gradient(leftToRight ? card.topLeft() : card.topRight(),
                                 leftToRight ? card.bottomRight() : card.bottomLeft());
        gradient.setColorAt(0, style::brand());
        gradient.setColorAt(1, style::brand(0.9));
        painter.fillPath(path, gradient);
    } else {
        painter.fillPath(path, style::materialFill());
    }
    painter.restore();
}

void paintBubbleShadow(QPainter& painter, const QRectF& card, BubbleStyle style)
{
    if (card.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal margin = 2 * bubbleShadowBlur;
    const QRectF area = card.adjusted(-margin, -margin, margin, margin).translated(0, bubbleShadowOffsetY);
    // Beyond the corners and the blur the shadow is the same along each edge: one cached
    // shadow of a small card, cut in nine and stretched, serves every large card.
    const qreal border = margin + bubbleCornerRadius + 1.5 * bubbleShadowBlur; // corner plus 3 deviations
    const qreal stretchSide = 2 * (border - margin) + 2;
    const int dprKey = qRound(dpr * 100);
    if (card.width() >= stretchSide && card.height() >= stretchSide) {
        const QSizeF small(stretchSide, stretchSide);
        BubbleShadow& shadow = bubbleCachedShadow({int(style), 0, 0, dprKey}, small, style, dpr);
        const QPixmap& pixmap = shadow.pixmap;
        const qreal side = stretchSide + 2 * margin; // logical size of the pixmap
        const qreal xs[] = {0, border, side - border, side};
        const qreal ys[] = {0, border, side - border, side};
        const qreal xt[] = {area.left(), area.left() + border, area.right() - border, area.right()};
        const qreal yt[] = {area.top(), area.top() + border, area.bottom() - border, area.bottom()};
        // The middle row and column are the same all along: only their part in the clip is drawn,
        // so a card many screens tall costs what is on screen.
        const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                QRectF target(QPointF(xt[column], yt[row]), QPointF(xt[column + 1], yt[row + 1]));
                if (!clip.isNull()) {
                    if (!target.intersects(clip))
                        continue;
                    if (row == 1)
                        target.setTop(std::max(target.top(), clip.top())),
                            target.setBottom(std::min(target.bottom(), clip.bottom()));
                    if (column == 1)
                        target.setLeft(std::max(target.left(), clip.left())),
                            target.setRight(std::min(target.right(), clip.right()));
                }
                // The middle is one colour, and the edges repeat one line: a plain fill and
                // tiled strips, not pixels stretched over the card.
                if (row == 1 && column == 1) {
                    painter.fillRect(target, shadow.middle);
                    continue;
                }
                const QRect source =
                    QRectF(QPointF(xs[column] * dpr, ys[row] * dpr), QPointF(xs[column + 1] * dpr, ys[row + 1] * dpr))
                        .toAlignedRect();
                if (row == 1) {
                    const QRect line(source.left(), source.top(), source.width(), 1);
                    painter.drawTiledPixmap(target, bubbleEdgeTile(shadow, column == 0 ? 0 : 1, line, dpr));
                } else if (column == 1) {
                    const QRect line(source.left(), source.top(), 1, source.height());
                    painter.drawTiledPixmap(target, bubbleEdgeTile(shadow, row == 0 ? 2 : 3, line, dpr));
                } else {
                    painter.drawPixmap(target, pixmap, QRectF(source));
                }
            }
        return;
    }
    const BubbleShadowKey key{int(style), qRound(card.width() * 4), qRound(card.height() * 4), dprKey};
    painter.drawPixmap(area.topLeft(), bubbleCachedShadow(key, card.size(), style, dpr).pixmap);
}

void paintBubble(QPainter& painter, const QRectF& card, BubbleStyle style, Qt::LayoutDirection direction)
{
    paintBubbleShadow(painter, card, style);
    paintBubbleBackground(painter, card, style, direction);
}

Bubble::Bubble(BubbleStyle style, QWidget* parent) : QWidget(parent), style_(style)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargins());
    layout->setSpacing(0);
    // A card that grows keeps what it painted; resizeEvent repaints the part that changes.
    setAttribute(Qt::WA_StaticContents);
}

void Bubble::setStyle(BubbleStyle style)
{
    if (style_ == style)
        return;
    style_ = style;
    update();
}

void Bubble::setContent(QWidget* content)
{
    if (content_ == content)
        return;
    delete content_.data();
    content_ = content;
    if (content)
        layout()->addWidget(content);
}

QRect Bubble::cardRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

QMargins Bubble::shadowMargins()
{
    const int blur = int(bubbleShadowBlur);
    const int offset = int(bubbleShadowOffsetY);
    return {blur, blur - offset, blur, blur + offset};
}

void Bubble::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize old = event->oldSize();
    // The gradient spans the whole card, and a new width moves the trailing corners.
    if (style_ == BubbleStyle::primary || old.width() != width() || old.height() <= 0) {
        update();
        return;
    }
    // Only the bottom corners and the shadow under them move with a new height.
    const int band =
        int(std::ceil(bubbleCornerRadius + 4 * bubbleShadowBlur + bubbleShadowOffsetY)) + shadowMargins().bottom();
    const int top = std::min(old.height(), height()) - band;
    update(0, top, width(), std::max(old.height(), height()) - top);
}

void Bubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBubble(painter, cardRect(), style_, layoutDirection());
}

} // namespace vx::chatui
