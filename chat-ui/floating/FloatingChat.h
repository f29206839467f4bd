#pragma once

// The floating chat panel: a frameless, always-on-top tool window of 450 × 800 that opens
// beside the user's selection (or the mouse pointer) over whatever application is in front
// and shows one conversation: its messages, its errors and the floating composer. Hiding
// fades the content out at once and closes the window half a second later, so a quick hide
// and show never closes it.

#include "chat-ui/message/PartView.h"
#include "chat/conversation/ChatViewModel.h"
#include "chat/feature/ChatFeatureManager.h"
#include "context/selection/SelectionContext.h"
#include "core/runtime/Timer.h"

#include <QCoroTask>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace vx::chatui {

class FloatingComposer;
class FloatingChatController;
class FloatingMessageListView;

// What the panel needs of the rest of the application. standard() fills every seam with the
// real one; tests replace them.
struct FloatingChatEnvironment {
    // The conversations the panel creates.
    ChatEnvironment chat;
    // The running chat feature, or null while the application is not ready.
    std::function<ChatFeatureManager*()> runningFeature;
    // The user's current selection in the application in front.
    std::function<QCoro::Task<std::optional<SelectionContext>>()> captureSelection;
    // The selection's element on screen, in Qt's global logical coordinates; nothing when it
    // cannot be read.
    std::function<QCoro::Task<std::optional<QRectF>>(a11y::Element)> elementFrame;
    // Creates a conversation on the server.
    std::function<QCoro::Task<std::shared_ptr<ChatViewModel>>(ChatEnvironment)> createConversation;
    // The mouse pointer in Qt's global coordinates.
    std::function<QPointF()> mousePosition;
    // Whether a compositing manager runs (translucency and fades); asked at each show.
    std::function<bool()> isCompositing;
    // Keeps the panel's native window on every desktop and out of task bars.
    std::function<void(quint32 window)> keepOnAllDesktops;
    // Asks the window manager for the keyboard for the panel, which the user called up.
    std::function<void(quint32 window)> activateForUser;
    // The views of the part kinds the message view does not draw itself (tools, files, ...).
    std::vector<PartViewMaker> partViewMakers;
    Scheduler* clock = &systemScheduler();

    static FloatingChatEnvironment standard(ChatEnvironment chat, std::function<ChatFeatureManager*()> runningFeature);
};

// One failure of the conversation: white semibold text on a dark red rounded card.
class FloatingErrorRow : public QLabel {
    Q_OBJECT
public:
    FloatingErrorRow(QUuid id, const QString& text, QWidget* parent = nullptr);
    const QUuid& errorId() const { return id_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QUuid id_;
};

// The panel's window.
class FloatingChatPanel : public QWidget {
    Q_OBJECT
public:
    FloatingChatPanel(FloatingChatController& controller, std::vector<PartViewMaker> makers, Scheduler& clock);

    FloatingComposer* composer() const { return composer_; }
    // The conversation's messages (an empty list while there is none).
    FloatingMessageListView* messageList() const { return list_; }
    QList<FloatingErrorRow*> errorRows() const;

    // The opaque dark background stands in for translucency without a compositing manager.
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return translucent_; }

    // Shows the conversation's error rows (none while absent).
    void setChat(std::shared_ptr<ChatViewModel> chat);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FloatingChatController;
    void rebuildErrors();
    void rebuildList();

    FloatingChatController& controller_;
    std::vector<PartViewMaker> makers_;
    Scheduler& clock_;
    QVBoxLayout* column_ = nullptr;
    FloatingMessageListView* list_ = nullptr;
    QWidget* errors_ = nullptr;
    QVBoxLayout* errorsLayout_ = nullptr;
    FloatingComposer* composer_ = nullptr;
    std::shared_ptr<ChatViewModel> chat_;
    QMetaObject::Connection errorsConnection_;
    bool translucent_ = true;
    bool closing_ = false;
    // Run once after the next paint: the window manager has the window by then.
    std::function<void()> afterFirstPaint_;
};

// Owns the panel's window and state; the chat feature drives it through vx::FloatingChatController.
// GUI thread only.
class FloatingChatController : public QObject,
                               public vx::FloatingChatController,
                               public std::enable_shared_from_this<FloatingChatController> {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)

public:
    static constexpr Milliseconds closeDelay{500};

    explicit FloatingChatController(FloatingChatEnvironment environment, QObject* parent = nullptr);
    ~FloatingChatController() override;

    bool isPresented() const override { return isPresented_; }
    // With a conversation: shows it. Without: the current conversation with a fresh selection
    // context and its history reloaded, or a new conversation. Placed beside the selection or
    // the pointer. A later show or hide overtakes one still capturing.
    void show(std::shared_ptr<ChatViewModel> conversation) override;
    // Fades out at once and closes the window 0.5 s later.
    void hide() override;
    std::optional<QString> screen() const override;
    // Deleted while shown, it makes way for a new conversation at once; while hidden, the next
    // show starts one.
    void forgetConversation(const QString& conversationId) override;

    // Drops the current conversation and starts creating a new one.
    void newChat();
    // Moves the conversation into the windowed chat and hides the panel; nothing while the
    // application is not ready.
    void moveToWindow();

    const std::shared_ptr<ChatViewModel>& currentChat() const { return currentChat_; }
    FloatingChatPanel* panel() const { return panel_; }
    // A delayed close is waiting.
    bool hasPendingClose() const { return closeTimer_.isActive(); }
    // Makes the shown panel the active window for the user (after a dialog of its own closed).
    void activatePanel();
    // Runs when the current show has placed and shown the window (for tests and benchmarks).
    void setOnPresented(std::function<void()> callback) { onPresented_ = std::move(callback); }

Q_SIGNALS:
    void isPresentedChanged();
    void currentChatChanged();

private:
    QCoro::Task<void> showTask(std::shared_ptr<ChatViewModel> conversation, quint64 generation);
    QCoro::Task<void> newChatTask();
    void setPresented(bool presented);
    void setCurrentChat(std::shared_ptr<ChatViewModel> chat);
    void present(const QRectF& geometry);
    void fadeTo(qreal opacity);
    void closeWindow();

    FloatingChatEnvironment environment_;
    FloatingChatPanel* panel_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    bool isPresented_ = false;
    std::shared_ptr<ChatViewModel> currentChat_;
    ScopedTimer closeTimer_;
    // While a delayed close waits: the controller itself, when shared, so that it lives until
    // the window has closed even after its owner let go.
    std::shared_ptr<FloatingChatController> closingHold_;
    quint64 showGeneration_ = 0;
    std::function<void()> onPresented_;
};

} // namespace vx::chatui
