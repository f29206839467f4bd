#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vx::settings::look {

// The settings tabs' text styles and small views; their colours are the named colours of
// ui/style.

// The platform's text styles, in points.
enum class TextStyle { title2, title3, headline, body, callout, caption, footnote };
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// A label that shows its text as it is (never rich text).
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A symbol drawn in one colour.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent);
// A flat button filled with the brand colour, white text and an optional symbol, inset 16 × 8,
// radius 8.
QPushButton* brandButton(const QString& text, const QString& symbol, QWidget* parent);
// A bare button showing a symbol only.
QPushButton* symbolButton(const QString& symbol, int size, const QColor& color, const QString& accessibleName,
                          QWidget* parent);
// A thin line in the separator colour.
QFrame* divider(QWidget* parent);

// The card of the settings tabs: a white tint at 5 %, corner radius `radius`, outlined in the
// separator colour (no outline with `outlined` false).
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, qreal radius = 12, bool outlined = true, qreal fillOpacity = 0.05);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    bool outlined_;
    qreal fillOpacity_;
};


} // namespace vx::settings::look
