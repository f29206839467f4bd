#pragma once

// The model's reasoning as a compact block: "Thinking…" with a moving highlight while it
// streams, "Thinking done" afterwards, and a chevron that opens or closes the reasoning text
// (shown verbatim) with a 0.2 s ease-in-out.

#include "chat-ui/common/Transition.h"
#include "chat-ui/message/PartView.h"
#include "core/runtime/Timer.h"

#include <QTextLayout>

#include <memory>

class QLabel;

namespace vx::chatui {

class CircularIconButton;

// The reasoning text: verbatim, wrapped, italic, secondary colour, 8 below the header. While
// it comes in or goes out it grows from 0.95 at its top edge and fades; its height follows.
class ReasoningTextView : public QWidget {
    Q_OBJECT
public:
    explicit ReasoningTextView(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // 0 is gone, 1 fully in.
    void setPresence(qreal presence);
    qreal presence() const { return presence_; }
    void setTextFont(const QFont& font);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal fullHeight(int width) const;

    QString text_;
    QFont font_;
    qreal presence_ = 1;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable int layoutWidth_ = -1;
    mutable qreal layoutHeight_ = 0;
};

class ReasoningPartView : public PartView {
    Q_OBJECT
public:
    explicit ReasoningPartView(QWidget* parent = nullptr, Scheduler& scheduler = systemScheduler());

    void setPart(const MessagePart& part) override;

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!expanded_); }
    // How far the expansion has come (0 collapsed, 1 expanded), animated.
    qreal expansion() const { return expansion_.value(); }
    bool isStreaming() const { return streaming_; }

    QLabel* titleLabel() const { return title_; }
    CircularIconButton* chevron() const { return chevron_; }
    ReasoningTextView* textView() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyFonts();
    void expansionStep(qreal value);

    QLabel* title_;
    CircularIconButton* chevron_;
    ReasoningTextView* text_;
    bool expanded_ = false;
    bool streaming_ = false;
    bool hasPart_ = false;
    Transition expansion_;
};

} // namespace vx::chatui
