#pragma once

// The bottom of the floating panel: the message composer on a frosted rounded card whose
// outline lights up once in the brand colour, a shimmering "Loading…" in its place while the
// panel has no conversation yet, and under it the drag grip and, while the pointer is over
// that row, the control that moves the conversation into the windowed chat.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QVariantAnimation;

namespace vx {
class ChatViewModel;
class WindowDragHandle;
} // namespace vx

namespace vx::chatui {

class MessageComposer;

// The card's outline and glow at `seconds` after it was first shown: the outline draws itself
// from 0.1 s to 0.6 s while the glow rises, fades from 0.7 s to 1.2 s, the glow fades from
// 0.8 s to 1.5 s (ease-out throughout).
struct ComposerGlow {
    qreal lineProgress = 0;
    qreal lineOpacity = 1;
    qreal shadowOpacity = 0;
};
ComposerGlow composerGlowAt(qreal seconds);

// The card behind the composer.
class FloatingComposerCard : public QWidget {
    Q_OBJECT
public:
    explicit FloatingComposerCard(QWidget* parent = nullptr);
    const ComposerGlow& glow() const { return glow_; }
    // Whether the outline sequence has started (it runs once, when the card is first shown).
    bool hasStartedGlow() const { return glowStarted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ComposerGlow glow_;
    bool glowStarted_ = false;
    QVariantAnimation* timeline_ = nullptr;
};

// The row under the card: the grip and the move-to-window control.
class FloatingComposerControls : public QWidget {
    Q_OBJECT
public:
    explicit FloatingComposerControls(std::function<void()> onMoveToWindow, QWidget* parent = nullptr);
    bool isHovering() const { return hovering_; }
    WindowDragHandle* grip() const { return grip_; }
    QAbstractButton* moveToWindowButton() const { return moveToWindow_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    WindowDragHandle* grip_ = nullptr;
    QAbstractButton* moveToWindow_ = nullptr;
    bool hovering_ = false;
};

class FloatingComposer : public QWidget {
    Q_OBJECT
public:
    FloatingComposer(std::function<void()> onNewChat, std::function<void()> onMoveToWindow, QWidget* parent = nullptr);

    // The panel's conversation; none while a new one is being created (the placeholder shows).
    void setChat(std::shared_ptr<ChatViewModel> chat);
    // Null while the placeholder shows.
    MessageComposer* composer() const { return composer_; }
    QLabel* placeholder() const { return placeholder_; }
    FloatingComposerCard* card() const { return card_; }
    FloatingComposerControls* controls() const { return controls_; }

protected:
    bool event(QEvent* event) override;

private:
    void applyZoom();

    std::function<void()> onNewChat_;
    FloatingComposerCard* card_ = nullptr;
    FloatingComposerControls* controls_ = nullptr;
    QPointer<MessageComposer> composer_;
    QLabel* placeholder_ = nullptr;
    std::shared_ptr<ChatViewModel> chat_;
    // The glow, blurred once per card size.
    QPixmap glow_;
    QSize glowSize_;
};

} // namespace vx::chatui
