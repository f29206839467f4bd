#pragma once

// The windowed chat: one ordinary window "Vextaro" with the conversation sidebar and the
// selected conversation (its messages, its error rows and a composer), the "New chat" and zoom
// commands, and "Make floating". The window and the controller's isPresented flag follow each
// other both ways.

#include "chat-ui/message/PartView.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QSplitter;
class QVBoxLayout;

namespace vx {
class ChatViewModel;
class Preferences;
class WindowedChat;
} // namespace vx

namespace vx::chatui {

class ConversationSidebar;

// The views of the detail column that other parts of the chat provide. A slot without a factory
// stays empty.
struct WindowedChatDetailViews {
    // The selected conversation's scrolling message list.
    std::function<QWidget*(const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent)> makeMessageList;
    // Gives the list its scroll-content margins (m left and right, 96 at the bottom).
    std::function<void(QWidget* list, const QMargins& margins)> setMessageListMargins;
    // The conversation's composer (it has no background of its own; the window draws the card).
    std::function<QWidget*(const std::shared_ptr<ChatViewModel>& conversation, QWidget* parent)> makeComposer;

    // The chat's own views: the message list, drawing parts with `makers` and the file, data and
    // source part views, and the message composer.
    static WindowedChatDetailViews standard(std::vector<PartViewMaker> makers = {});
};

// The zoom level stored under "windowedChatZoomLevel"; a value that is not a finite number
// above 0 (or none) reads as 1.0.
double storedWindowedChatZoomLevel(const Preferences& preferences);
// The zoom commands: "Zoom In" min(z + 0.1, 2.0), "Zoom Out" max(z − 0.1, 0.5), "Actual Size" 1.0.
double zoomedIn(double zoom);
double zoomedOut(double zoom);
// The message list's leading and trailing margin for a detail column `contentWidth` wide: a
// centred reading column about 1000 wide, never less than 24.
double windowedChatMessageMargin(double contentWidth);

// The selected conversation's column: the message list filling it, and at its bottom the
// error rows and the composer's card. Empty without a selection.
class WindowedChatDetail : public QWidget {
    Q_OBJECT
public:
    WindowedChatDetail(std::shared_ptr<WindowedChat> controller, WindowedChatDetailViews views, QWidget* parent = nullptr);
    ~WindowedChatDetail() override;

    const std::shared_ptr<ChatViewModel>& conversation() const { return conversation_; }
    QWidget* messageList() const { return messageList_; }
    QWidget* composer() const { return composer_; }
    // The error rows' texts, top to bottom.
    QStringList errorTexts() const;
    double messageMargin() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followSelection();
    void showErrors();
    void arrange();

    std::shared_ptr<WindowedChat> controller_;
    WindowedChatDetailViews views_;
    std::shared_ptr<ChatViewModel> conversation_;
    QPointer<QWidget> messageList_;
    QPointer<QWidget> composer_;
    QWidget* bottom_ = nullptr; // the error rows and the composer's card
    QVBoxLayout* errors_ = nullptr;
    QWidget* card_ = nullptr;
    QMetaObject::Connection errorsConnection_;
};

class WindowedChatWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr char zoomLevelKey[] = "windowedChatZoomLevel";

    // `makeFloating` moves the selection into the floating panel through the chat feature and
    // answers whether a feature exists (while it does not, the button does nothing). Make one
    // window at start-up; it stays for the application's life and follows the controller.
    WindowedChatWindow(std::shared_ptr<WindowedChat> controller, std::function<bool()> makeFloating,
                       Preferences& preferences, WindowedChatDetailViews views = WindowedChatDetailViews::standard(),
                       QWidget* parent = nullptr);
    ~WindowedChatWindow() override;

    double zoomLevel() const { return zoom_; }
    ConversationSidebar* sidebar() const { return sidebar_; }
    WindowedChatDetail* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }
    QAction* newChatAction() const { return newChat_; }
    QAction* makeFloatingAction() const { return makeFloating_; }
    QAction* zoomInAction() const { return zoomIn_; }
    QAction* zoomOutAction() const { return zoomOut_; }
    QAction* actualSizeAction() const { return actualSize_; }

    // Creates a conversation and selects it; a refusal shows the alert "Error".
    void newChat();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void storeZoom(double zoom);
    void applyZoom(double zoom);
    void presentedChanged(bool presented);
    void updateSelectionActions();

    std::shared_ptr<WindowedChat> controller_;
    std::function<bool()> makeFloatingAction_;
    Preferences& preferences_;
    double zoom_ = 1.0;
    QSplitter* splitter_ = nullptr;
    ConversationSidebar* sidebar_ = nullptr;
    WindowedChatDetail* detail_ = nullptr;
    QAction* newChat_ = nullptr;
    QAction* makeFloating_ = nullptr;
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* actualSize_ = nullptr;
};

} // namespace vx::chatui
