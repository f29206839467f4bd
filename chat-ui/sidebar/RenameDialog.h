#pragma once

// The small window-modal dialog in which the user renames a conversation. It checks the title
// before it lets the user send it, sends it as typed, and stays open when the server refuses.

#include "api/schemas/Conversation.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPushButton;

namespace vx {
class ConversationsViewModel;
}

namespace vx::chatui {

// White space and line breaks trimmed from both ends, what remains is 1 to 100 user-perceived
// characters (grapheme clusters).
bool isAcceptableConversationTitle(const QString& title);

class RenameDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int maximumTitleLength = 100;

    // Deletes itself when closed. Show it with open() (window-modal over `parent`'s window).
    RenameDialog(std::shared_ptr<ConversationsViewModel> conversations, Components::Schemas::Conversation conversation,
                 QWidget* parent);
    ~RenameDialog() override;

    QLineEdit* titleField() const { return title_; }
    QPushButton* renameButton() const { return rename_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isRenaming() const { return renaming_; }
    bool canRename() const;

    // Sends the title as typed; nothing while one rename runs or the title is refused.
    void rename();

private:
    void update();
    void renameEnded(bool succeeded);

    std::shared_ptr<ConversationsViewModel> conversations_;
    Components::Schemas::Conversation conversation_;
    QLineEdit* title_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool renaming_ = false;
};

} // namespace vx::chatui
