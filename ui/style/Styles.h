#pragma once

// The shared look of the application's windows: the brand colours and the hexadecimal colour
// parser that defines them, the named colours and the one dark palette, the gradients, the
// fonts, the logomark, the soft card and the two buttons. Sizes are in device-independent
// pixels. No other file writes a colour: scripts/check-colours enforces it.

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <QWidget>

class QAbstractButton;
class QPainter;
class QApplication;

namespace vx::style {

// Reads a hexadecimal colour text: whitespace trimmed, "#" characters skipped, an optional
// "0x", then as many hex digits as there are (more than 64 bits read as all ones). Eight or
// more characters in the trimmed text (a "#" included) read as red, green, blue and alpha;
// fewer as red, green and blue in the low 24 bits, opaque. No digits: opaque black. Three-digit
// shorthand is not expanded.
QColor colorFromHexString(QStringView text);
// Red, green, blue (and alpha when `useOpacity`) from the bits of `value`.
QColor colorFromHex(quint64 value, bool useOpacity);

const QColor& brand();          // FD725A
const QColor& brandSecondary(); // 5892F7
QColor brand(qreal opacity);    // the brand colour at `opacity`

// The colours of the dark look, named by what they are for. Where a colour takes `opacity`, it
// multiplies the colour's own.
QColor textPrimary(qreal opacity = 1.0);   // white: titles, text and symbols on cards
QColor textSecondary(qreal opacity = 1.0); // white at 0.55: labels, explanations, quotes, chevrons
QColor textOnBrand();                      // black: text and symbols on a brand fill
QColor danger(qreal opacity = 1.0);        // 255, 69, 58: failures, removals, destructive actions
QColor dangerSurface();                    // B71C1C: the card behind a failure's white text
QColor success(qreal opacity = 1.0);       // 48, 209, 88: done, granted, inserted text
QColor warning(qreal opacity = 1.0);       // 255, 159, 10: paused, needs attention
QColor info(qreal opacity = 1.0);          // 10, 132, 255: work going on (uploads, processing)
QColor separator();                        // white at 0.1: dividers and card outlines
QColor tint(qreal opacity);                // white at `opacity`: fills that lighten what is below
QColor shade(qreal opacity);               // black at `opacity`: shadows, scrims, dimming
QColor disabledFill();                     // gray at 0.3: the fill of a disabled button
QColor raisedSurface();                    // 3A3A3C at 0.92: a badge raised over content
QColor headerSurface();                    // 1A1A1A: a sheet's header bar
QColor keyCapFill();                       // 262626: a drawn key cap
QColor keyCapBorder();                     // 4D4D4D: its outline
QColor progressTrack();                    // gray at 0.35: the track of a spinner
QColor progressIndicator();                // C8C8C8: the arc that turns on it

// `color` written for a style sheet: "rgba(r, g, b, a)" with alpha 0 to 255.
QString styleSheetColor(const QColor& color);

// Linear gradients from the leading top corner to the trailing bottom corner of `rect`.
QLinearGradient brandGradient(const QRectF& rect, Qt::LayoutDirection direction = Qt::LeftToRight);
QLinearGradient softCardBorderGradient(const QRectF& rect, Qt::LayoutDirection direction = Qt::LeftToRight);

// The application's font `pixels` device-independent pixels high (fractions kept), in `weight`.
QFont systemFont(qreal pixels, QFont::Weight weight = QFont::Normal);

const QFont& brandTitle();    // 36 px semibold
const QFont& brandHeadline(); // 24 px semibold
const QFont& brandBody();     // 16 px regular

// The translucent dark fill that stands for the desktop's "material" behind cards.
QColor materialFill();

// The one palette of every window: dark whatever the desktop's theme (window 252526, base
// 1E1E1E, text EBEBEB, buttons 343436, the secondary brand colour for links and selection). The
// application sets it with the Fusion style before any window exists; a window sets it again
// so that it looks the same wherever it is shown.
QPalette darkPalette();
void applyDarkLook(QApplication& application);

// The contrast ratio of two colours as WCAG defines it, from 1 to 21 (alpha is ignored).
qreal contrastRatio(const QColor& first, const QColor& second);
// Black or white, whichever reads better on `background`: at least 4.5:1 on any colour.
QColor readableTextColor(const QColor& background);
// Fixes the palette's selection colours in every group: the highlight as it is now (over the
// base where it is translucent), and highlighted text readable on it. A window that sets its
// own palette keeps them when the application's palette or the desktop's theme changes.
void makeSelectionReadable(QPalette& palette);

// The logomark drawn in its own colours at size x size.
QImage logomarkImage(int size, qreal devicePixelRatio = 1.0);
// The logomark as a one-colour mask in `color` (its own opacity kept), for the tray.
QImage logomarkTemplateImage(int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The same at 0.4 opacity with a pause sign of two 2 x 6 bars at x 0 and 4.5 on the bottom
// edge, fully opaque.
QImage pausedLogomarkTemplateImage(int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The logomark view: the image at size x size, centred.
class Logomark : public QWidget {
    Q_OBJECT
public:
    explicit Logomark(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
};

// The soft card painted into `rect` (see SoftCard), for views that paint their own cards.
void paintSoftCard(QPainter& painter, const QRectF& rect, qreal borderWidth,
                   Qt::LayoutDirection direction = Qt::LeftToRight);

// A card behind other widgets: a rounded rectangle (radius 16) filled with white at 0.02 and
// the material, bordered with the soft-card gradient at `borderWidth`; the border alone casts a
// faint brand-coloured glow.
class SoftCard : public QWidget {
    Q_OBJECT
public:
    explicit SoftCard(qreal borderWidth = 1.0, QWidget* parent = nullptr);
    qreal borderWidth() const { return borderWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal borderWidth_;
};

// The look of the primary button: black text, 32 x 14 insets, a brand fill (gray at 0.3 while
// `isEnabled` is false) with radius 10 and a brand shadow below it. Only the look: disabling
// the control is the caller's business.
void applyPrimaryButtonStyle(QAbstractButton* button, bool isEnabled);
// The look of the secondary button: white text, 24 x 12 insets, white at 0.05 with a white
// 0.1 border of 1 px, radius 8.
void applySecondaryButtonStyle(QAbstractButton* button);

} // namespace vx::style
