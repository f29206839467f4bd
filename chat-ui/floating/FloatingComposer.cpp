#include "chat-ui/floating/FloatingComposer.h"

#include "chat-ui/common/Zoom.h"
#include "chat-ui/composer/MessageComposer.h"
#include "chat/conversation/ChatViewModel.h"
#include "ui/shimmer/ShimmerEffect.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"
#include "ui/views/SmallViews.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vx::chatui {
namespace {
constexpr qreal floatingCardRadius = 26;
// Room around the card for its glow (blur 8, 4 down).
constexpr int floatingGlowSide = 12;

qreal floatingEaseOut(qreal progress)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp<qreal>(progress, 0, 1));
}

// From `from` to `to` over `duration` seconds after `delay`.
qreal floatingTween(qreal seconds, qreal delay, qreal duration, qreal from, qreal to)
{
    const qreal progress = floatingEaseOut((seconds - delay) / duration);
    return from + (to - from) * progress;
}

// The ultra-thin material behind the grip and the move-to-window control.
QColor floatingUltraThin()
{
    QColor fill = style::materialFill();
    fill.setAlphaF(fill.alphaF() * 0.6);
    return fill;
}

// A control of the row: the symbol fitted into 16 × 6, padded 10 by 8, white, on the material.
void paintFloatingControl(QPainter& painter, const QRectF& area, const QString& symbol, qreal dpr)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(floatingUltraThin());
    const qreal radius = std::min<qreal>(16, area.height() / 2);
    painter.drawRoundedRect(area, radius, radius);
    const QPixmap icon = symbols::tinted(symbol, 16, style::textPrimary(), dpr);
    // The drawings are square: fit the 16-wide symbol into 6 high by its own shape.
    const QSizeF natural = icon.deviceIndependentSize();
    const QSizeF fitted = natural.scaled(QSizeF(16, symbol == QStringLiteral("ellipsis") ? 16 : 6), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, icon, QRectF(icon.rect()));
}

class FloatingGrip : public WindowDragHandle {
    Q_DECLARE_TR_FUNCTIONS(vx::chatui::FloatingGrip)

public:
    explicit FloatingGrip(QWidget* parent) : WindowDragHandle(parent)
    {
        setFixedSize(36, 22);
        setAccessibleName(tr("Move panel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintFloatingControl(painter, QRectF(rect()), QStringLiteral("ellipsis"), devicePixelRatioF());
    }
};

class FloatingMoveButton : public QAbstractButton {
    Q_DECLARE_TR_FUNCTIONS(vx::chatui::FloatingMoveButton)

public:
    explicit FloatingMoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(36, 22);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(tr("Move to window"));
    }
    bool shown = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Invisible until the pointer is over the row; no animation.
        if (!shown)
            return;
        QPainter painter(this);
        paintFloatingControl(painter, QRectF(rect()), QStringLiteral("pip.exit"), devicePixelRatioF());
    }
};

// The card's glow: its shape filled in `color`, blurred by about 8.
QPixmap floatingGlowPixmap(QSizeF card, const QColor& color, qreal dpr)
{
    const int margin = 16;
    const QSize size((card.toSize() + QSize(2 * margin, 2 * margin)) * dpr);
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), card), floatingCardRadius, floatingCardRadius);
    }
    // Down and up again with smoothing stands in for a Gaussian blur; made once per size.
    const QSize small(std::max(1, size.width() / 6), std::max(1, size.height() / 6));
    QImage blurred = shape.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(blurred);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}
} // namespace

ComposerGlow composerGlowAt(qreal seconds)
{
    ComposerGlow glow;
    glow.lineProgress = floatingTween(seconds, 0.1, 0.5, 0, 1);
    glow.lineOpacity = floatingTween(seconds, 0.7, 0.5, 1, 0);
    glow.shadowOpacity = seconds < 0.8 ? floatingTween(seconds, 0.1, 0.5, 0, 1) : floatingTween(seconds, 0.8, 0.7, 1, 0);
    return glow;
}

// ---------------------------------------------------------------------------------------------

FloatingComposerCard::FloatingComposerCard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    timeline_ = new QVariantAnimation(this);
    timeline_->setStartValue(0.0);
    timeline_->setEndValue(1.5);
    timeline_->setDuration(1500);
    connect(timeline_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        glow_ = composerGlowAt(value.toReal());
        update();
        if (parentWidget())
            parentWidget()->update();
    });
}

void FloatingComposerCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (glowStarted_)
        return;
    glowStarted_ = true;
    timeline_->start();
}

void FloatingComposerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(1, 1, -1, -1), floatingCardRadius - 1, floatingCardRadius - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::materialFill());
    painter.drawPath(shape);

    if (glow_.lineProgress <= 0 || glow_.lineOpacity <= 0)
        return;
    // The outline spreads both ways from the middle of its length.
    QPainterPath outline;
    const QRectF r = card.adjusted(1, 1, -1, -1);
    const qreal radius = floatingCardRadius - 1;
    outline.moveTo(r.center().x(), r.top());
    outline.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    outline.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
    outline.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    outline.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    outline.closeSubpath();
    const qreal from = 0.5 - glow_.lineProgress * 0.5;
    const qreal to = 0.5 + glow_.lineProgress * 0.5;
    QPainterPath trimmed;
    const int steps = 240;
    for (int i = 0; i <= steps; ++i) {
        const QPointF point = outline.pointAtPercent(from + (to - from) * i / steps);
        if (i == 0)
            trimmed.moveTo(point);
        else
            trimmed.lineTo(point);
    }
    QColor brand = style::brand();
    brand.setAlphaF(0.9);
    QPen pen(brand, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setOpacity(glow_.lineOpacity);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trimmed);
}

// ---------------------------------------------------------------------------------------------

FloatingComposerControls::FloatingComposerControls(std::function<void()> onMoveToWindow, QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(4);
    grip_ = new FloatingGrip(this);
    auto* move = new FloatingMoveButton(this);
    moveToWindow_ = move;
    connect(move, &QAbstractButton::clicked, this, [action = std::move(onMoveToWindow)] {
        if (action)
            action();
    });
    layout->addWidget(grip_, 0, Qt::AlignVCenter);
    layout->addWidget(move, 0, Qt::AlignVCenter);
}

void FloatingComposerControls::setHovering(bool hovering)
{
    hovering_ = hovering;
    static_cast<FloatingMoveButton*>(moveToWindow_)->shown = hovering;
    moveToWindow_->update();
}

void FloatingComposerControls::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void FloatingComposerControls::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

// ---------------------------------------------------------------------------------------------

FloatingComposer::FloatingComposer(std::function<void()> onNewChat, std::function<void()> onMoveToWindow, QWidget* parent)
    : QWidget(parent)
    , onNewChat_(std::move(onNewChat))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(floatingGlowSide, 0, floatingGlowSide, 0);
    column->setSpacing(4);
    card_ = new FloatingComposerCard(this);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new QLabel(tr("Loading…"), card_);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(placeholder_);
    column->addWidget(card_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    controls_ = new FloatingComposerControls(std::move(onMoveToWindow), this);
    row->addWidget(controls_);
    row->addStretch();
    column->addLayout(row);
    applyZoom();
    setChat(nullptr);
}

void FloatingComposer::setChat(std::shared_ptr<ChatViewModel> chat)
{
    if (chat && chat_ == chat && composer_)
        return;
    chat_ = std::move(chat);
    if (composer_) {
        composer_->hide();
        composer_->deleteLater();
        composer_ = nullptr;
    }
    if (!chat_) {
        placeholder_->show();
        shimmering(placeholder_, true, ShimmerEffect::defaultAnimation(), ShimmerEffect::defaultGradient(), 0.3,
                   ShimmerEffect::Mode::mask);
        return;
    }
    shimmering(placeholder_, false);
    placeholder_->hide();
    composer_ = new MessageComposer(chat_, onNewChat_, card_);
    card_->layout()->addWidget(composer_);
    composer_->show();
}

void FloatingComposer::applyZoom()
{
    const double zoom = zoomLevel(this);
    placeholder_->setFont(zoomedFont(this, 16));
    // The composer's height with an empty one-line field: 56 at zoom 1.
    placeholder_->setFixedHeight(int(std::lround(32 * zoom + 24)));
    QPalette palette = placeholder_->palette();
    palette.setColor(QPalette::WindowText, style::textPrimary());
    placeholder_->setPalette(palette);
}

bool FloatingComposer::event(QEvent* event)
{
    if (event->type() == zoomChangeEventType())
        applyZoom();
    if (event->type() == QEvent::Paint) {
        // The card's glow, under the card and the control row.
        const ComposerGlow& glow = card_->glow();
        if (glow.shadowOpacity > 0) {
            QPainter painter(this);
            const QRectF card = QRectF(card_->geometry());
            QColor brand = style::brand();
            painter.setOpacity(0.6 * glow.shadowOpacity);
            if (glowSize_ != card_->size() || glow_.isNull()) {
                glow_ = floatingGlowPixmap(card.size(), brand, devicePixelRatioF());
                glowSize_ = card_->size();
            }
            painter.drawPixmap(card.topLeft() + QPointF(-16, -16 + 4), glow_);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace vx::chatui
