#include "ui/style/Styles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QScreen>
#include <QPainterPath>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::style {
namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

qsizetype graphemeCount(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QLinearGradient leadingToTrailing(const QRectF& rect, Qt::LayoutDirection direction)
{
    return direction == Qt::RightToLeft ? QLinearGradient(rect.topRight(), rect.bottomLeft())
                                        : QLinearGradient(rect.topLeft(), rect.bottomRight());
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// `color` with its own opacity times `opacity`, rounded to the 8 bits a style sheet writes.
QColor faded(QColor color, qreal opacity)
{
    color.setAlpha(qRound(std::clamp<qreal>(color.alphaF() * opacity, 0, 1) * 255));
    return color;
}

QFont brandFont(int pixelSize, QFont::Weight weight)
{
    return systemFont(pixelSize, weight);
}

} // namespace

QColor colorFromHexString(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    qsizetype i = 0;
    while (i < trimmed.size() && trimmed[i] == u'#')
        ++i;
    if (i + 2 < trimmed.size() && trimmed[i] == u'0' && (trimmed[i + 1] == u'x' || trimmed[i + 1] == u'X')
        && hexDigitValue(trimmed[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (; i < trimmed.size(); ++i) {
        const int digit = hexDigitValue(trimmed[i]);
        if (digit < 0)
            break;
        anyDigit = true;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        else
            value = (value << 4) | static_cast<quint64>(digit);
    }
    if (!anyDigit)
        return QColor(0, 0, 0);
    if (overflow)
        value = std::numeric_limits<quint64>::max();
    return colorFromHex(value, graphemeCount(trimmed) >= 8);
}

QColor colorFromHex(quint64 value, bool useOpacity)
{
    if (useOpacity)
        return QColor(int((value >> 24) & 0xff), int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
    return QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

const QColor& brand()
{
    static const QColor color = colorFromHexString(u"FD725A");
    return color;
}

const QColor& brandSecondary()
{
    static const QColor color = colorFromHexString(u"5892F7");
    return color;
}

QColor brand(qreal opacity)
{
    return withOpacity(brand(), opacity);
}

QColor textPrimary(qreal opacity)
{
    return faded(QColor(255, 255, 255), opacity);
}

QColor textSecondary(qreal opacity)
{
    return faded(QColor(255, 255, 255), 0.55 * opacity);
}

QColor textOnBrand()
{
    return QColor(0, 0, 0);
}

QColor danger(qreal opacity)
{
    return faded(QColor(255, 69, 58), opacity);
}

QColor dangerSurface()
{
    return colorFromHexString(u"B71C1C");
}

QColor success(qreal opacity)
{
    return faded(QColor(48, 209, 88), opacity);
}

QColor warning(qreal opacity)
{
    return faded(QColor(255, 159, 10), opacity);
}

QColor info(qreal opacity)
{
    return faded(QColor(10, 132, 255), opacity);
}

QColor separator()
{
    return tint(0.1);
}

QColor tint(qreal opacity)
{
    return faded(QColor(255, 255, 255), opacity);
}

QColor shade(qreal opacity)
{
    return faded(QColor(0, 0, 0), opacity);
}

QColor disabledFill()
{
    return QColor(128, 128, 128, qRound(0.3 * 255));
}

QColor raisedSurface()
{
    return QColor(58, 58, 60, 235);
}

QColor headerSurface()
{
    return QColor(0x1a, 0x1a, 0x1a);
}

QColor keyCapFill()
{
    return QColor::fromRgbF(0.15f, 0.15f, 0.15f);
}

QColor keyCapBorder()
{
    return QColor::fromRgbF(0.3f, 0.3f, 0.3f);
}

QColor progressTrack()
{
    return QColor(128, 128, 128, 90);
}

QColor progressIndicator()
{
    return QColor(200, 200, 200);
}

QString styleSheetColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(rgb.red()).arg(rgb.green()).arg(rgb.blue()).arg(rgb.alpha());
}

QLinearGradient brandGradient(const QRectF& rect, Qt::LayoutDirection direction)
{
    QLinearGradient gradient = leadingToTrailing(rect, direction);
    gradient.setColorAt(0, withOpacity(brand(), 0.9));
    gradient.setColorAt(1, withOpacity(brand(), 0.7));
    return gradient;
}

QLinearGradient softCardBorderGradient(const QRectF& rect, Qt::LayoutDirection direction)
{
    QLinearGradient gradient = leadingToTrailing(rect, direction);
    gradient.setColorAt(0, withOpacity(brand(), 0.4));
    gradient.setColorAt(0.5, withOpacity(brand(), 0.2));
    gradient.setColorAt(1, withOpacity(brand(), 0.3));
    return gradient;
}

QFont systemFont(qreal pixels, QFont::Weight weight)
{
    QFont font = QApplication::font();
    if (pixels == std::floor(pixels) && pixels >= 1) {
        font.setPixelSize(int(pixels));
    } else {
        // Fractional sizes (zoomed text) through points, which follow the logical resolution.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(pixels * 72.0 / dpi);
    }
    font.setWeight(weight);
    return font;
}

const QFont& brandTitle()
{
    static const QFont font = brandFont(36, QFont::DemiBold);
    return font;
}

const QFont& brandHeadline()
{
    static const QFont font = brandFont(24, QFont::DemiBold);
    return font;
}

const QFont& brandBody()
{
    static const QFont font = brandFont(16, QFont::Normal);
    return font;
}

QColor materialFill()
{
    return QColor(30, 30, 32, 200);
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(37, 37, 38);
    const QColor base(30, 30, 30);
    const QColor text(235, 235, 235);
    const QColor disabledText(127, 127, 127);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(52, 52, 54));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, danger());
    palette.setColor(QPalette::Link, brandSecondary());
    palette.setColor(QPalette::Highlight, brandSecondary());
    palette.setColor(QPalette::HighlightedText, textOnBrand());
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

void applyDarkLook(QApplication& application)
{
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(darkPalette());
}

qreal contrastRatio(const QColor& first, const QColor& second)
{
    const auto luminance = [](const QColor& color) {
        const auto linear = [](qreal channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = color.toRgb();
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    };
    const qreal a = luminance(first);
    const qreal b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableTextColor(const QColor& background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(background, black) > contrastRatio(background, white) ? black : white;
}

void makeSelectionReadable(QPalette& palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor highlight = palette.color(group, QPalette::Highlight);
        if (highlight.alpha() < 255) {
            const QColor base = palette.color(group, QPalette::Base);
            const qreal alpha = highlight.alphaF();
            highlight = QColor::fromRgbF(highlight.redF() * alpha + base.redF() * (1 - alpha),
                                         highlight.greenF() * alpha + base.greenF() * (1 - alpha),
                                         highlight.blueF() * alpha + base.blueF() * (1 - alpha));
        }
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, readableTextColor(highlight));
    }
}

QImage logomarkImage(int size, qreal devicePixelRatio)
{
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/vextaro/Logomark.svg"));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage logomarkTemplateImage(int size, const QColor& color, qreal devicePixelRatio)
{
    QImage image = logomarkImage(size, devicePixelRatio);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    return image;
}

QImage pausedLogomarkTemplateImage(int size, const QColor& color, qreal devicePixelRatio)
{
    const int pixels = qRound(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setOpacity(0.4);
    painter.drawImage(QRectF(0, 0, size, size), logomarkTemplateImage(size, color, devicePixelRatio));
    painter.setOpacity(1.0);
    painter.fillRect(QRectF(0, size - 6, 2, 6), color);
    painter.fillRect(QRectF(4.5, size - 6, 2, 6), color);
    return image;
}

Logomark::Logomark(int size, QWidget* parent) : QWidget(parent), size_(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Logomark::sizeHint() const
{
    return {size_, size_};
}

void Logomark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect target(QPoint((width() - size_) / 2, (height() - size_) / 2), QSize(size_, size_));
    painter.drawImage(target, logomarkImage(size_, devicePixelRatioF()));
}

SoftCard::SoftCard(qreal borderWidth, QWidget* parent) : QWidget(parent), borderWidth_(borderWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SoftCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSoftCard(painter, rect(), borderWidth_, layoutDirection());
}

void paintSoftCard(QPainter& painter, const QRectF& rect, qreal borderWidth, Qt::LayoutDirection direction)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal borderWidth_ = borderWidth;
    const QRectF bounds = rect.adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 16, 16);
    painter.fillPath(shape, tint(0.02));
    painter.fillPath(shape, materialFill());
    // The border's glow: brand at 0.1, spread over about 4 px outside and inside the stroke.
    for (int spread = 4; spread >= 1; --spread) {
        QColor glow = brand();
        glow.setAlphaF(0.1f / 4.0f);
        painter.strokePath(shape, QPen(glow, borderWidth_ + spread * 2));
    }
    QPen border(QBrush(softCardBorderGradient(bounds, direction)), borderWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.strokePath(shape, border);
    painter.restore();
}

void applyPrimaryButtonStyle(QAbstractButton* button, bool isEnabled)
{
    const QColor fill = isEnabled ? brand() : disabledFill();
    button->setStyleSheet(QStringLiteral("color: black; padding: 14px 32px; border: none; border-radius: 10px;"
                                         " background-color: rgba(%1, %2, %3, %4);")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha()));
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(button);
        button->setGraphicsEffect(shadow);
    }
    QColor shadowColor = isEnabled ? brand() : QColor(Qt::transparent);
    if (isEnabled)
        shadowColor.setAlphaF(0.25f);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
}

void applySecondaryButtonStyle(QAbstractButton* button)
{
    button->setStyleSheet(QStringLiteral("color: white; padding: 12px 24px; border-radius: 8px;"
                                         " background-color: rgba(255, 255, 255, 13);"
                                         " border: 1px solid rgba(255, 255, 255, 26);"));
}

} // namespace vx::style
