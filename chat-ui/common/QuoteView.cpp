#include "chat-ui/common/QuoteView.h"

#include "chat-ui/common/Zoom.h"
#include "ui/style/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace vx::chatui {
namespace {
constexpr int quoteBarInset = 9;
constexpr qreal quoteBarWidth = 3;
} // namespace

QuoteView::QuoteView(QString text, QWidget* buttonSlot, QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(this))
    , layout_(new QHBoxLayout(this))
{
    layout_->setContentsMargins(12, 8, 12, 8);
    layout_->setSpacing(8);
    // Text from other applications: never read as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label_->setContentsMargins(quoteBarInset, 0, 0, 0);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, style::textSecondary());
    label_->setPalette(palette);
    label_->setText(text);
    layout_->addWidget(label_, 1, Qt::AlignTop);
    applyFont();
    setButtonSlot(buttonSlot);
}

QString QuoteView::text() const
{
    return label_->text();
}

void QuoteView::setText(const QString& text)
{
    label_->setText(text);
}

void QuoteView::setButtonSlot(QWidget* buttonSlot)
{
    if (buttonSlot_ == buttonSlot)
        return;
    delete buttonSlot_.data();
    buttonSlot_ = buttonSlot;
    if (buttonSlot)
        layout_->addWidget(buttonSlot, 0, Qt::AlignTop);
}

void QuoteView::applyFont()
{
    label_->setFont(zoomedFont(this, 13, QFont::Normal));
}

bool QuoteView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        applyFont();
    return QWidget::event(event);
}

void QuoteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the card's edge; inset by half its width so it stays whole.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, 8, 8);
    painter.fillPath(path, style::textSecondary(0.05));
    QPen outline(style::textSecondary(0.1), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.strokePath(path, outline);

    const QRect quote = label_->geometry();
    QColor bar = style::brand();
    bar.setAlphaF(0.33);
    QPainterPath barPath;
    barPath.addRoundedRect(QRectF(quote.left(), quote.top(), quoteBarWidth, quote.height()), 2, 2);
    painter.fillPath(barPath, bar);
}

} // namespace vx::chatui
