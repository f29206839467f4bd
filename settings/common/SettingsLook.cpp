#include "settings/common/SettingsLook.h"

#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QPainter>

namespace vx::settings::look {

QFont systemFont(qreal size, QFont::Weight weight)
{
    return style::systemFont(size, weight);
}

QFont font(TextStyle style, QFont::Weight weight)
{
    switch (style) {
    case TextStyle::title2:
        return systemFont(17, weight);
    case TextStyle::title3:
        return systemFont(15, weight);
    case TextStyle::headline:
        return systemFont(13, weight == QFont::Normal ? QFont::DemiBold : weight);
    case TextStyle::body:
        return systemFont(13, weight);
    case TextStyle::callout:
        return systemFont(12, weight);
    case TextStyle::caption:
        return systemFont(10, weight);
    case TextStyle::footnote:
        return systemFont(10, weight);
    }
    return systemFont(13, weight);
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    if (color.isValid()) {
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, color);
        made->setPalette(palette);
    }
    return made;
}

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color, QWidget* parent)
{
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setPixmap(symbols::tinted(symbol, size, color, made->devicePixelRatioF()));
    made->setAccessibleName(symbol);
    return made;
}

QPushButton* brandButton(const QString& text, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    if (!symbol.isEmpty())
        button->setIcon(QIcon(symbols::tinted(symbol, 14, style::textPrimary(), button->devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px 16px; }")
            .arg(style::styleSheetColor(style::brand()), style::styleSheetColor(style::textPrimary())));
    return button;
}

QPushButton* symbolButton(const QString& symbol, int size, const QColor& color, const QString& accessibleName,
                          QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(symbols::tinted(symbol, size, color, button->devicePixelRatioF())));
    button->setIconSize(QSize(size, size));
    button->setFlat(true);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(style::styleSheetColor(style::separator())));
    return line;
}

Card::Card(QWidget* parent, qreal radius, bool outlined, qreal fillOpacity)
    : QFrame(parent)
    , radius_(radius)
    , outlined_(outlined)
    , fillOpacity_(fillOpacity)
{
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(style::tint(fillOpacity_));
    painter.setPen(outlined_ ? QPen(style::separator(), 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

} // namespace vx::settings::look
