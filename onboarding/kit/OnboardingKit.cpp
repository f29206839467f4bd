#include "onboarding/kit/OnboardingKit.h"

#include "onboarding/kit/Brand.h"
#include "ui/style/Styles.h"
#include "ui/symbols/SymbolIcons.h"

#include <QEasingCurve>
#include <QLocale>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vx {
namespace look = onboarding::look;

namespace {

QLabel* kitLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                 Qt::Alignment alignment = Qt::AlignCenter)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// A row of a title and a symbol, as a button's label.
QSize labelRowSize(const QFont& font, const QString& text, int symbolSize, int spacing)
{
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text) + spacing + symbolSize, qMax(metrics.height(), symbolSize)};
}

// A plain button: a brand-filled title (white, inset 16 × 8, radius 8), or a bare symbol.
class KitPlainButton : public QAbstractButton {
public:
    KitPlainButton(const QString& title, QWidget* parent, QString symbol = {})
        : QAbstractButton(parent)
        , symbol_(std::move(symbol))
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFont(look::font(13, QFont::Medium));
    }
    QSize sizeHint() const override
    {
        if (!symbol_.isEmpty())
            return {24, 24};
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!symbol_.isEmpty()) {
            painter.drawPixmap(2, 2, symbols::tinted(symbol_, 20, style::textPrimary(0.6), devicePixelRatioF()));
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::brand());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(style::textPrimary());
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString symbol_;
};

} // namespace

SymbolView::SymbolView(QString symbol, int size, QColor color, QWidget* parent)
    : QWidget(parent)
    , symbol_(std::move(symbol))
    , size_(size)
    , color_(std::move(color))
{
    setAccessibleName(symbol_);
}

QSize SymbolView::sizeHint() const
{
    return {size_ + 4, size_ + 4};
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap pixmap = symbols::tinted(symbol_, size_, color_, devicePixelRatioF());
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), pixmap);
}

namespace {

// The 80 × 80 brand badge with its symbol.
class HeaderBadge : public QWidget {
public:
    HeaderBadge(const QString& symbol, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(96, 96);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 12);
        icon = new SymbolView(symbol, 26, style::textPrimary(), this);
        layout->addWidget(icon);
    }
    SymbolView* icon;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(8, 4, 80, 80);
        look::paintRoundedShadow(painter, circle, 40, style::brand(0.3), 8, QPointF(0, 4));
        look::fillBrandGradientEllipse(painter, circle);
    }
};

} // namespace

OnboardingHeader::OnboardingHeader(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    auto* badge = new HeaderBadge(iconName, this);
    icon_ = badge->icon;
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(16);
    texts->addWidget(kitLabel(title, look::brandTitle(), style::textPrimary(), this));
    subtitle_ = kitLabel(subtitle, look::brandBody(), style::textPrimary(), this);
    subtitle_->setWordWrap(true);
    // Two lines at most.
    subtitle_->setMaximumHeight(QFontMetrics(subtitle_->font()).lineSpacing() * 2 + 2);
    if (subtitle.isEmpty())
        subtitle_->hide();
    texts->addWidget(subtitle_);
    layout->addLayout(texts);
}

QString OnboardingHeader::iconName() const
{
    return icon_->symbol();
}

OnboardingProgressBar::OnboardingProgressBar(double progress, QWidget* parent)
    : QWidget(parent)
    , progress_(progress)
    , shown_(progress)
    , animation_(new QVariantAnimation(this))
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A critically damped spring of 0.5 s: it settles without overshoot.
    animation_->setDuration(500);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
}

void OnboardingProgressBar::setProgress(double progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    animation_->stop();
    animation_->setStartValue(shown_);
    animation_->setEndValue(progress);
    animation_->start();
}

qreal OnboardingProgressBar::fillWidth() const
{
    return qBound(0.0, width() * shown_, qreal(width()));
}

void OnboardingProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), style::separator());
    painter.fillRect(QRectF(0, 0, fillWidth(), height()), style::brand());
}

OnboardingPrimaryButton::OnboardingPrimaryButton(const QString& title, bool enabled, std::function<void()> action,
                                                 QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setEnabled(enabled);
    setCursor(Qt::PointingHandCursor);
    setFont(look::font(16, QFont::Medium));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize OnboardingPrimaryButton::sizeHint() const
{
    // Room for the shadow below.
    return labelRowSize(font(), text(), 14, 8) + QSize(64 + 16, 28 + 16);
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(8, 4, -8, -12);
    if (isEnabled())
        look::paintRoundedShadow(painter, shape, 10, style::brand(0.25), 8, QPointF(0, 4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? style::brand() : style::disabledFill());
    painter.drawRoundedRect(shape, 10, 10);
    const QSize row = labelRowSize(font(), text(), 14, 8);
    const qreal left = shape.center().x() - row.width() / 2.0;
    painter.setFont(font());
    painter.setPen(style::textOnBrand());
    const QFontMetrics metrics(font());
    painter.drawText(QRectF(left, shape.top(), metrics.horizontalAdvance(text()), shape.height()), Qt::AlignVCenter, text());
    const QPixmap arrow = symbols::tinted(QStringLiteral("arrow.right"), 14, style::textOnBrand(), devicePixelRatioF());
    painter.drawPixmap(QPointF(left + row.width() - 14, shape.center().y() - 7), arrow);
    if (hasFocus()) {
        painter.setPen(QPen(style::textPrimary(0.8), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(-3, -3, 3, 3), 12, 12);
    }
}

void OnboardingPrimaryButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (isEnabled())
            animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void OnboardingPrimaryButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // After the layout settles: the step that replaced the last one has just been shown.
    QTimer::singleShot(0, this, [this] {
        const QWidget* holder = window()->focusWidget();
        if (isVisible() && isEnabled() && (!holder || holder == this || !holder->isVisible()))
            setFocus(Qt::OtherFocusReason);
    });
}

OnboardingBackButton::OnboardingBackButton(bool canGoBack, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , canGoBack_(canGoBack)
{
    setText(tr("Back"));
    setEnabled(canGoBack);
    setFont(look::font(16, QFont::Medium));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize OnboardingBackButton::sizeHint() const
{
    return labelRowSize(font(), text(), 14, 8) + QSize(48, 24);
}

void OnboardingBackButton::paintEvent(QPaintEvent*)
{
    if (!canGoBack_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(style::separator(), 1));
    painter.setBrush(style::tint(0.05));
    painter.drawRoundedRect(shape, 8, 8);
    const QSize row = labelRowSize(font(), text(), 14, 8);
    const qreal left = shape.center().x() - row.width() / 2.0;
    painter.drawPixmap(QPointF(left, shape.center().y() - 7),
                       symbols::tinted(QStringLiteral("chevron.left"), 14, style::textPrimary(), devicePixelRatioF()));
    painter.setFont(font());
    painter.setPen(style::textPrimary());
    painter.drawText(QRectF(left + 22, shape.top(), row.width(), shape.height()), Qt::AlignVCenter, text());
}

ActionCard::ActionCard(Icon icon, const QString& title, const QString& subtitle, std::optional<Button> button,
                       QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(new SymbolView(icon.name, 48, icon.color, this), 0, Qt::AlignHCenter);
    layout->addWidget(kitLabel(title, look::font(18, QFont::DemiBold), style::textPrimary(), this));
    auto* sub = kitLabel(subtitle, look::font(14), style::textPrimary(0.7), this);
    sub->setWordWrap(true);
    layout->addWidget(sub);
    if (button) {
        auto* push = new KitPlainButton(button->title, this);
        connect(push, &QAbstractButton::clicked, this, [action = std::move(button->action)] {
            if (action)
                action();
        });
        layout->addWidget(push, 0, Qt::AlignHCenter);
    }
}

void ActionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    look::paintSoftCard(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 1.5);
}

LoadingView::LoadingView(QWidget* parent) : QWidget(parent), spin_(new QVariantAnimation(this))
{
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    spin_->start();
}

void LoadingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 20 * 1.2;
    const QRectF ring(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    painter.setPen(QPen(style::brand(), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-spin_->currentValue().toDouble() * 16), 270 * 16);
}

namespace {

// The number in its ring.
class NumberBadge : public QWidget {
public:
    NumberBadge(int num, QWidget* parent) : QWidget(parent), text_(QLocale().toString(num)) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style::brand(0.3), 1));
        painter.drawEllipse(QRectF(0.5, 0.5, 19, 19));
        painter.setPen(style::brand());
        painter.setFont(look::font(14, QFont::Bold));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

} // namespace

OnboardingNumberedItem::OnboardingNumberedItem(int num, const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new NumberBadge(num, this), 0, Qt::AlignTop);
    auto* label = kitLabel(text, look::font(14), style::textPrimary(0.8), this, Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
}

OnboardingDetailSheet::OnboardingDetailSheet(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 500);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, style::headerSurface());
    header->setPalette(headerPalette);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 24, 24, 24);
    headerRow->addWidget(
        kitLabel(title, look::font(20, QFont::Medium), style::textPrimary(), header, Qt::AlignLeft | Qt::AlignVCenter));
    headerRow->addStretch();
    auto* close = new KitPlainButton(QString(), header, QStringLiteral("xmark.circle.fill"));
    close->setAccessibleName(tr("Close"));
    close_ = close;
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    layout->addWidget(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(24, 24, 24, 24);
    content_->setSpacing(20);
    content_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

void OnboardingDetailSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), style::shade(0.9));
}

void OnboardingDetailSheet::done(int result)
{
    const bool wasVisible = isVisible();
    QDialog::done(result);
    if (wasVisible)
        Q_EMIT presentedChanged(false);
}

} // namespace vx
