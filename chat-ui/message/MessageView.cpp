#include "chat-ui/message/MessageView.h"

#include "chat-ui/common/Bubble.h"
#include "chat-ui/common/Zoom.h"
#include "chat-ui/parts/ReasoningPartView.h"
#include "chat-ui/parts/TextPartView.h"
#include "ui/style/Styles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vx::chatui {
namespace {

// A kind of part this version does not show.
class UnknownPartView : public QLabel {
    Q_DECLARE_TR_FUNCTIONS(vx::chatui::UnknownPartView)

public:
    explicit UnknownPartView(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(tr("An update is required to view this part of the message."));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, style::danger(0.5));
        setPalette(palette);
        // Wrapped labels guess their width; spanning the card keeps height and width in step.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        applyFont();
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == zoomChangeEventType() || event->type() == QEvent::ParentChange)
            applyFont();
        return QLabel::event(event);
    }

private:
    void applyFont()
    {
        QFont font = zoomedFont(this, 13);
        font.setItalic(true);
        setFont(font);
    }
};

// Where a part shows nothing (a step marker, a part that failed to decode, a kind no maker
// draws): hidden, so it takes neither room nor spacing.
QWidget* messageEmptyItem(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    empty->setVisible(false);
    return empty;
}

} // namespace

MessageView::MessageView(const Message& message, std::vector<PartViewMaker> makers, QWidget* parent, Scheduler& scheduler)
    : QWidget(parent)
    , message_(message.id, message.role, std::nullopt, {})
    , makers_(std::move(makers))
    , scheduler_(scheduler)
    , bubble_(new Bubble(BubbleStyle::dark, this))
    , column_(new QWidget)
    , columnLayout_(new QVBoxLayout(column_))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    columnLayout_->setContentsMargins(16, 12, 16, 12);
    columnLayout_->setSpacing(8);
    // White is the colour of every text on the card that its view does not colour itself.
    QPalette palette = column_->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, style::textPrimary());
    column_->setPalette(palette);
    bubble_->setContent(column_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Neither paints anything itself: a card that grows repaints only what its views change.
    setAttribute(Qt::WA_StaticContents);
    column_->setAttribute(Qt::WA_StaticContents);
    setMessage(message);
}

MessageView::~MessageView() = default;

void MessageView::setZoomDeferred(bool deferred)
{
    if (zoomDeferred_ == deferred)
        return;
    zoomDeferred_ = deferred;
    if (deferred)
        return;
    // The views that waited take the zoom level now, and the card is measured with them at once.
    for (TextPartView* text : findChildren<TextPartView*>()) {
        QEvent event(zoomChangeEventType());
        QApplication::sendEvent(text, &event);
        text->updateGeometry();
    }
    forgetMeasures();
}

void MessageView::forgetMeasures()
{
    // Measured at once by the list: drop the layouts' remembered sizes now, not on the next
    // turn of the event loop.
    column_->updateGeometry();
    bubble_->updateGeometry();
    columnLayout_->invalidate();
    bubble_->layout()->invalidate();
    layout()->invalidate();
    updateGeometry();
}

bool MessageView::isZoomDeferred(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* message = qobject_cast<const MessageView*>(w))
            return message->zoomDeferred_;
    return false;
}

QMargins MessageView::overflowMargins()
{
    return Bubble::shadowMargins();
}

QWidget* MessageView::partView(std::size_t index) const
{
    return index < slots_.size() ? slots_[index].view : nullptr;
}

QWidget* MessageView::makeView(const MessagePart& part)
{
    using Kind = MessagePart::Kind;
    switch (part.kind()) {
    case Kind::text: {
        auto* view = new TextPartView(column_, scheduler_);
        view->setPart(part);
        return view;
    }
    case Kind::reasoning: {
        auto* view = new ReasoningPartView(column_, scheduler_);
        view->setPart(part);
        return view;
    }
    case Kind::dynamicTool:
        return new UnknownPartView(column_);
    case Kind::stepStart:
    case Kind::invalid:
        return messageEmptyItem(column_);
    case Kind::sourceURL:
    case Kind::sourceDocument:
    case Kind::file:
    case Kind::tool:
    case Kind::data:
        break;
    }
    for (const PartViewMaker& maker : makers_) {
        if (!maker)
            continue;
        if (PartView* view = maker(part, column_)) {
            view->setParent(column_);
            view->setPart(part);
            return view;
        }
    }
    return messageEmptyItem(column_);
}

void MessageView::setMessage(const Message& message)
{
    const bool placeChanged =
        message.role != message_.role || message.parts.empty() != message_.parts.empty() || slots_.empty();
    std::size_t index = 0;
    for (; index < message.parts.size(); ++index) {
        const MessagePart& part = message.parts[index];
        if (index < slots_.size() && slots_[index].kind == part.kind()) {
            // Same kind at the same position: the view stays and is told of the new value.
            if (index < message_.parts.size() && message_.parts[index] == part)
                continue;
            if (auto* view = qobject_cast<PartView*>(slots_[index].view)) {
                view->setPart(part);
                // Its layout item forgets the size it remembered, so the card is measured
                // with the new one, at the width it has, and never at a stale other width
                // that would make a long text lay itself out again in full.
                view->updateGeometry();
            }
            continue;
        }
        QWidget* view = makeView(part);
        if (index < slots_.size()) {
            QWidget* old = slots_[index].view;
            columnLayout_->removeWidget(old);
            delete old;
            slots_[index] = {part.kind(), view};
        } else {
            slots_.push_back({part.kind(), view});
        }
        // Every part spans the card's width, so each is measured at the width it is given.
        columnLayout_->insertWidget(int(index), view);
    }
    while (slots_.size() > message.parts.size()) {
        QWidget* old = slots_.back().view;
        columnLayout_->removeWidget(old);
        delete old;
        slots_.pop_back();
    }
    message_ = message;
    if (placeChanged)
        place();
    forgetMeasures();
}

void MessageView::place()
{
    const bool isUser = message_.role == ChatMessageRole::user;
    bubble_->setStyle(isUser ? BubbleStyle::primary : BubbleStyle::dark);
    bubble_->setVisible(!message_.parts.empty());
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->removeWidget(bubble_);
    row->addWidget(bubble_, 0, isUser ? Qt::AlignTrailing : Qt::AlignLeading);
}

int MessageView::heightForWidth(int width) const
{
    if (message_.parts.empty())
        return 0;
    // The card is as wide as its content needs unless something in it expands; measure it at
    // the width it will be given.
    const bool expands = bubble_->layout()->expandingDirections() & Qt::Horizontal;
    const int cardWidth = expands ? width : std::min(width, bubble_->sizeHint().width());
    const int height = bubble_->heightForWidth(cardWidth);
    return height >= 0 ? height : bubble_->sizeHint().height();
}

QSize MessageView::sizeHint() const
{
    if (message_.parts.empty())
        return {0, 0};
    return QWidget::sizeHint();
}

QSize MessageView::minimumSizeHint() const
{
    if (message_.parts.empty())
        return {0, 0};
    return QWidget::minimumSizeHint();
}

} // namespace vx::chatui
