#include "chat-ui/tools/ToolControls.h"

#include "chat-ui/common/ComposerFocus.h"
#include "ui/style/Styles.h"
#include "ui/views/SmallViews.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vx::chatui {
namespace {

// The caption size of the review in logical pixels; it does not follow the zoom level.
constexpr qreal diffCaptionPoints = 10;

QColor diffWithOpacity(QColor color, qreal opacity)
{
    color.setAlpha(qRound(opacity * 255));
    return color;
}

QFont diffCaptionFont(const QWidget* widget)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const qreal dpi = widget ? widget->logicalDpiY() : 96.0;
    font.setPointSizeF(diffCaptionPoints * 72.0 / (dpi > 0 ? dpi : 96.0));
    return font;
}

} // namespace

// --- ToolText

ToolText::ToolText(QWidget* parent) : QLabel(parent), textColor_(palette().color(QPalette::WindowText))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ToolText::setTextColor(const QColor& color)
{
    if (color == textColor_)
        return;
    textColor_ = color;
    update();
}

void ToolText::setBackground(const QColor& color, const QMargins& insets)
{
    background_ = color;
    insets_ = insets;
    updateGeometry();
    update();
}

QSizeF ToolText::layOut(qreal width, QTextLayout& layout) const
{
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (height <= 0)
        height = QFontMetricsF(font()).height();
    return {widest, height};
}

int ToolText::heightForWidth(int width) const
{
    QTextLayout layout;
    const QSizeF laid = layOut(width - insets_.left() - insets_.right(), layout);
    return int(std::ceil(laid.height())) + insets_.top() + insets_.bottom();
}

int ToolText::usedWidth(int width) const
{
    QTextLayout layout;
    const QSizeF laid = layOut(width - insets_.left() - insets_.right(), layout);
    return std::min(width, int(std::ceil(laid.width())) + insets_.left() + insets_.right());
}

QSize ToolText::sizeHint() const
{
    QTextLayout layout;
    const QSizeF natural = layOut(QWIDGETSIZE_MAX, layout);
    const int width = int(std::ceil(natural.width())) + insets_.left() + insets_.right();
    return {width, heightForWidth(width)};
}

QSize ToolText::minimumSizeHint() const
{
    // One line: layouts ask heightForWidth for the height at the width they give.
    const int width = std::min(sizeHint().width(), insets_.left() + insets_.right() + fontMetrics().averageCharWidth() * 4);
    return {width, int(std::ceil(QFontMetricsF(font()).height())) + insets_.top() + insets_.bottom()};
}

void ToolText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QTextLayout layout;
    const QSizeF laid = layOut(width() - insets_.left() - insets_.right(), layout);
    if (background_.alpha() > 0) {
        const qreal used = std::min<qreal>(width(), std::ceil(laid.width()) + insets_.left() + insets_.right());
        painter.fillRect(QRectF(0, 0, used, height()), background_);
    }
    painter.setPen(textColor_);
    layout.draw(&painter, QPointF(insets_.left(), insets_.top()));
}

// --- AllowMenuButton

AllowMenuButton::AllowMenuButton(QWidget* parent) : QToolButton(parent)
{
    setText(tr("Allow"));
    setAccessibleName(tr("Allow"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::MenuButtonPopup);
    setMenu(new QMenu(this));
    connect(this, &QToolButton::clicked, this, [this] {
        // The answer may rebuild this very button's view; keep a copy of the call.
        const std::function<void()> answer = primary_.answer;
        if (answer)
            answer();
        returnKeyboardToComposer(this);
    });
}

void AllowMenuButton::setChoices(const void* identity, ApprovalItem primary, QList<ApprovalItem> items)
{
    QStringList labels;
    bool separated = false;
    for (const ApprovalItem& item : items) {
        if (item.isDenial && !separated) {
            labels << QString();
            separated = true;
        }
        labels << item.label;
    }
    primary_ = std::move(primary);
    if (identity == identity_ && labels == labels_ && menu())
        return;
    identity_ = identity;
    labels_ = labels;

    // A fresh menu: the old one may be the sender of the choice that led here.
    auto* fresh = new QMenu(this);
    separated = false;
    for (const ApprovalItem& item : items) {
        if (item.isDenial && !separated) {
            fresh->addSeparator();
            separated = true;
        }
        QAction* action = fresh->addAction(mnemonicEscaped(item.label));
        connect(action, &QAction::triggered, this, [this, answer = item.answer] {
            if (answer)
                answer();
            returnKeyboardToComposer(this);
        });
    }
    QMenu* old = menu();
    setMenu(fresh);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

QStringList AllowMenuButton::menuLabels() const
{
    QStringList labels;
    if (!menu())
        return labels;
    for (const QAction* action : menu()->actions())
        labels << (action->isSeparator() ? QString()
                                         : QString(action->text()).replace(QLatin1String("&&"), QLatin1String("&")));
    return labels;
}

// --- DiffView

DiffView::DiffView(QWidget* parent) : QWidget(parent), search_(new ToolText(this)), replace_(new ToolText(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(10);
    const QFont font = diffCaptionFont(this);
    search_->setFont(font);
    search_->setTextColor(diffWithOpacity(style::danger(), 0.8));
    search_->setBackground(diffWithOpacity(style::danger(), 0.1), QMargins(4, 0, 0, 0));
    replace_->setFont(font);
    replace_->setTextColor(diffWithOpacity(style::success(), 0.8));
    replace_->setBackground(diffWithOpacity(style::success(), 0.1), QMargins(4, 0, 0, 0));
    layout->addWidget(search_);
    layout->addWidget(replace_);
}

void DiffView::setPatch(const patch::ParsedPatch& patch)
{
    search_->setText(patch.search);
    replace_->setText(patch.replace);
}

void DiffView::paintEvent(QPaintEvent*)
{
    // The black wash hugs the texts, like their own fills.
    const int used = std::max(search_->usedWidth(search_->width()), replace_->usedWidth(replace_->width()));
    const QRectF area(0, 0, std::min(width(), used + 8), height());
    QPainterPath path;
    path.addRoundedRect(area, 4, 4);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, style::shade(0.05));
}

// --- ApprovalView

ApprovalView::ApprovalView(QWidget* parent)
    : QWidget(parent)
    , deny_(new QPushButton(tr("Deny"), this))
    , apply_(new QPushButton(tr("Apply Edit"), this))
{
    deny_->setAccessibleName(tr("Deny"));
    apply_->setAccessibleName(tr("Apply Edit"));
    // The prominent button: the brand fill.
    QPalette prominent = apply_->palette();
    prominent.setColor(QPalette::Button, style::brand());
    prominent.setColor(QPalette::ButtonText, style::textPrimary());
    apply_->setPalette(prominent);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(deny_, 0, Qt::AlignVCenter);
    layout->addWidget(apply_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    connect(deny_, &QPushButton::clicked, this, [this] {
        const std::function<void()> answer = onDeny_;
        if (answer)
            answer();
        returnKeyboardToComposer(this);
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        const std::function<void()> answer = onApply_;
        if (answer)
            answer();
        returnKeyboardToComposer(this);
    });
}

void ApprovalView::setAnswers(std::function<void()> deny, std::function<void()> apply)
{
    onDeny_ = std::move(deny);
    onApply_ = std::move(apply);
}

} // namespace vx::chatui
