#pragma once

// The card of a message and of the loading row: a rounded rectangle (radius 20) with a soft
// drop shadow, in one of two styles. Painted, with the blurred shadow cached as a pixmap, so
// a growing streamed answer never re-renders anything offscreen.

#include <QMargins>
#include <QPointer>
#include <QWidget>

class QPainter;
class QRectF;

namespace vx::chatui {

enum class BubbleStyle {
    dark,    // the assistant's and system messages, the loading row
    primary, // the user's messages
};

// Fills the card: the translucent material for dark, the brand gradient (top leading to bottom
// trailing, brand to brand at 0.9) for primary.
void paintBubbleBackground(QPainter& painter, const QRectF& card, BubbleStyle style,
                           Qt::LayoutDirection direction = Qt::LeftToRight);
// The card's shadow (blur 8, 4 down): black at 0.1 for dark, brand at 0.3 for primary.
void paintBubbleShadow(QPainter& painter, const QRectF& card, BubbleStyle style);
// The shadow, then the background.
void paintBubble(QPainter& painter, const QRectF& card, BubbleStyle style, Qt::LayoutDirection direction = Qt::LeftToRight);

// Holds one content widget, already padded by the caller, on a card exactly its size. The
// widget is larger than the card by shadowMargins(), where the shadow is drawn; hosts that
// place cards edge to edge overlap those margins.
class Bubble : public QWidget {
    Q_OBJECT
public:
    explicit Bubble(BubbleStyle style, QWidget* parent = nullptr);

    BubbleStyle style() const { return style_; }
    void setStyle(BubbleStyle style);

    // Puts `content` on the card (reparented); a previous content is deleted. Null clears.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The card inside this widget.
    QRect cardRect() const;
    // How far the shadow reaches beyond the card on each side.
    static QMargins shadowMargins();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BubbleStyle style_;
    QPointer<QWidget> content_;
};

} // namespace vx::chatui
