#include "chat-ui/parts/ReasoningPartView.h"

#include "chat-ui/common/ChatStyle.h"
#include "chat-ui/common/CircularIconButton.h"
#include "chat-ui/common/Zoom.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/style/Styles.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vx::chatui {
namespace {
constexpr qreal reasoningPoints = 12;
constexpr int reasoningTextTop = 8;
constexpr Milliseconds reasoningExpandDuration{200};
} // namespace

ReasoningTextView::ReasoningTextView(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReasoningTextView::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    layoutWidth_ = -1;
    updateGeometry();
    update();
}

void ReasoningTextView::setTextFont(const QFont& font)
{
    font_ = font;
    font_.setItalic(true);
    layoutWidth_ = -1;
    updateGeometry();
    update();
}

void ReasoningTextView::setPresence(qreal presence)
{
    if (presence_ == presence)
        return;
    presence_ = presence;
    updateGeometry();
    update();
}

qreal ReasoningTextView::fullHeight(int width) const
{
    if (layoutWidth_ != width || !layout_) {
        QString shown = text_;
        shown.replace(u'\n', QChar::LineSeparator);
        layout_ = std::make_unique<QTextLayout>(shown, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout_->setTextOption(option);
        layout_->beginLayout();
        qreal y = 0;
        while (true) {
            QTextLine line = layout_->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout_->endLayout();
        layoutWidth_ = width;
        layoutHeight_ = y;
    }
    return reasoningTextTop + layoutHeight_;
}

int ReasoningTextView::heightForWidth(int width) const
{
    return int(std::ceil(fullHeight(width) * presence_));
}

QSize ReasoningTextView::sizeHint() const
{
    // As wide as it is given; its height follows its width.
    return {0, heightForWidth(this->width() > 0 ? this->width() : 200)};
}

void ReasoningTextView::paintEvent(QPaintEvent*)
{
    if (presence_ <= 0)
        return;
    fullHeight(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setOpacity(presence_);
    // Grows from 0.95 about the middle of its top edge.
    const qreal scale = 0.95 + 0.05 * presence_;
    painter.translate(width() / 2.0, 0);
    painter.scale(scale, scale);
    painter.translate(-width() / 2.0, 0);
    painter.setPen(style::textSecondary());
    layout_->draw(&painter, QPointF(0, reasoningTextTop));
}

ReasoningPartView::ReasoningPartView(QWidget* parent, Scheduler& scheduler)
    : PartView(parent)
    , title_(new QLabel(this))
    , chevron_(new CircularIconButton(
          1.0, QStringLiteral("chevron.down"), style::textSecondary(), Qt::transparent, reasoningPoints,
          [this] { toggle(); }, this))
    , text_(new ReasoningTextView(this))
    , expansion_(
          0, [this](qreal value) { expansionStep(value); }, scheduler)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(chevron_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(text_);
    title_->setTextFormat(Qt::PlainText);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, style::textSecondary());
    title_->setPalette(palette);
    title_->setText(tr("Thinking done"));
    chevron_->setAccessibleName(tr("Show reasoning"));
    // With its flexible spacer the header takes the whole width it is offered.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    text_->setPresence(0);
    text_->setVisible(false);
    applyFonts();
}

void ReasoningPartView::applyFonts()
{
    title_->setFont(zoomedFont(this, reasoningPoints, QFont::Medium));
    text_->setTextFont(zoomedFont(this, reasoningPoints));
    chevron_->updateGeometry();
}

bool ReasoningPartView::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange)
        applyFonts();
    return PartView::event(event);
}

void ReasoningPartView::setPart(const MessagePart& part)
{
    const auto* reasoning = part.getIf<MessagePart::Kind::reasoning>();
    if (!reasoning)
        return;
    text_->setText(reasoning->text.toString());
    const bool streaming = reasoning->state == StreamedTextState::streaming;
    if (streaming == streaming_ && hasPart_)
        return;
    hasPart_ = true;
    streaming_ = streaming;
    title_->setText(streaming ? tr("Thinking\u2026") : tr("Thinking done"));
    const ShimmerEffect::Animation sweep{1250, 250, false};
    // A band of 1 on each side: the gradient travels from -1 to 2.
    shimmering(title_, streaming, sweep, ShimmerEffect::defaultGradient(), 1.0, ShimmerEffect::Mode::mask);
}

void ReasoningPartView::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    chevron_->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    chevron_->setAccessibleName(expanded ? tr("Hide reasoning") : tr("Show reasoning"));
    if (expanded)
        text_->setVisible(true);
    expansion_.animateTo(expanded ? 1 : 0, reasoningExpandDuration, &easeInOut);
}

void ReasoningPartView::expansionStep(qreal value)
{
    text_->setPresence(value);
    if (value <= 0 && !expanded_)
        text_->setVisible(false);
    update();
}

void ReasoningPartView::paintEvent(QPaintEvent*)
{
    const qreal opacity = expansion_.value();
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, style::textSecondary(0.1));
}

} // namespace vx::chatui
