#pragma once

// The box in which the user writes the next message of one conversation: the quoted
// selection, the attachment chips, the growing text field and the round controls around it.
// It keeps no conversation state of its own: everything lives in the conversation's view
// model and its current input, which it follows when the view model replaces it.

#include "chat/attachments/UploadableAttachments.h"

#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;
class QVariantAnimation;

namespace vx {
class ChatViewModel;
class ConversationInput;
} // namespace vx

namespace vx::chatui {

class AttachmentChipRow;
class CircularIconButton;
class QuoteView;

// What the Return and Enter keys do in the composer's field.
enum class ReturnKeyAction {
    none,      // not a Return or Enter key: the field's own handling
    lineBreak, // Return with exactly Shift or exactly Alt
    submit,    // Return or Enter with any other modifiers
};
ReturnKeyAction returnKeyAction(int key, Qt::KeyboardModifiers modifiers);

// The field: plain text, placeholder "Ask about what you see...", 1 to 14 lines high (then it
// scrolls), at least 32 × zoom.
class ComposerTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLines = 14;

    explicit ComposerTextField(QWidget* parent = nullptr);

    // The lines the text takes at the current width.
    int visualLineCount() const;
    // The lines the field is high (1 to 14).
    int shownLineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void submitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyZoom();
    void updateHeight();
    int heightForLines(int lines) const;
};

// The "New chat" popup of the options button.
class ComposerOptionsPopup : public QFrame {
    Q_OBJECT
public:
    explicit ComposerOptionsPopup(QWidget* parent);
    QAbstractButton* newChatButton() const { return newChat_; }

Q_SIGNALS:
    void newChatChosen();
    void dismissed();

protected:
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyZoom();
    QAbstractButton* newChat_;
};

class MessageComposer : public QWidget {
    Q_OBJECT
public:
    enum class TrailingControl { none, stop, options, send };

    // `onNewChat`: the floating panel's new-chat action, which adds the options button; none
    // in the windowed chat.
    MessageComposer(std::shared_ptr<ChatViewModel> chat, std::function<void()> onNewChat = {}, QWidget* parent = nullptr);
    ~MessageComposer() override;

    ChatViewModel& chat() const { return *chat_; }
    const std::shared_ptr<ChatViewModel>& chatPointer() const { return chat_; }

    ComposerTextField* textField() const { return field_; }
    AttachmentChipRow* attachmentRow() const { return chips_; }
    // The quote of the captured selection; null without one.
    QuoteView* quote() const { return quote_; }
    CircularIconButton* attachButton() const { return attach_; }
    CircularIconButton* sendButton() const { return send_; }
    CircularIconButton* stopButton() const { return stop_; }
    QAbstractButton* optionsButton() const { return options_; }
    TrailingControl trailingControl() const { return trailing_; }
    // The options popup while it is open.
    ComposerOptionsPopup* optionsPopup() const { return popup_; }
    bool isDropTargeted() const { return dropTargeted_; }
    // The refusal alert while it is shown.
    QMessageBox* refusalAlert() const { return alert_; }

    // The refusals of an adding as the alert lists them: "<name>\n<reason>", joined by "\n\n".
    static QString refusalMessage(const UploadableAttachmentCollection::Refusals& refusals);
    static const QString& refusalTitle();

    // What the controls do, for hosts and tests.
    void submit();
    void abort();
    void chooseFiles();
    void toggleOptions();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void bindInput();
    void syncTextFromInput();
    void syncQuote();
    void updateTrailing();
    void updateAlert();
    void setDropTargeted(bool targeted);
    void closePopup();

    std::shared_ptr<ChatViewModel> chat_;
    std::function<void()> onNewChat_;
    QPointer<ConversationInput> input_;
    QVBoxLayout* column_ = nullptr;
    QuoteView* quote_ = nullptr;
    AttachmentChipRow* chips_ = nullptr;
    ComposerTextField* field_ = nullptr;
    CircularIconButton* attach_ = nullptr;
    CircularIconButton* send_ = nullptr;
    CircularIconButton* stop_ = nullptr;
    QAbstractButton* options_ = nullptr;
    QPointer<ComposerOptionsPopup> popup_;
    QPointer<QMessageBox> alert_;
    QWidget* highlight_ = nullptr;
    QVariantAnimation* highlightFade_ = nullptr;
    TrailingControl trailing_ = TrailingControl::none;
    bool dropTargeted_ = false;
    bool updatingText_ = false;
};

} // namespace vx::chatui
