#pragma once

// The windowed chat's left column: the user's conversations under date headings, the selected
// one highlighted, a context menu to rename or delete a conversation and a reload button; a
// busy indicator while the first load runs, and a single "New chat" button when there is no
// conversation at all.

#include "api/schemas/Conversation.h"
#include "core/runtime/Timer.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vx {
class ConversationsViewModel;
}

namespace vx::chatui {

class ConversationRows;

// A date heading and its conversations, in list order.
struct ConversationSection {
    QString title;
    std::vector<Components::Schemas::Conversation> conversations;
};

// Headings in the order they first occur in `list`: "Now" for a conversation without last
// activity, else the conversations list's section title of that date, counted back from `now`.
std::vector<ConversationSection> conversationSections(const std::vector<Components::Schemas::Conversation>& list,
                                                      const QDateTime& now,
                                                      const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                                      const QLocale& locale = QLocale());

// The bordered, prominent look of the sidebar's and the rename dialog's main button: the brand
// fill, grey while disabled.
void applyProminentButtonLook(QAbstractButton* button);

// A conversation's row text: its title on one line, or "Untitled" when it has none.
QString conversationRowText(const Components::Schemas::Conversation& conversation);

class ConversationSidebar : public QWidget {
    Q_OBJECT
public:
    enum class Display { loading, empty, list };

    // `clock` tells the section titles what day it is.
    explicit ConversationSidebar(std::shared_ptr<ConversationsViewModel> conversations, QWidget* parent = nullptr,
                                 Scheduler& clock = systemScheduler());
    ~ConversationSidebar() override;

    Display display() const;
    QListView* listView() const { return list_; }
    QPushButton* newChatButton() const { return newChat_; }
    QToolButton* reloadButton() const { return reload_; }

    // The context menu's actions on a conversation, as the menu runs them.
    void renameConversation(const QString& conversationId);
    void deleteConversation(const QString& conversationId);

private:
    void updateDisplay();
    void rebuildList();
    void showSelection();
    void selectionEdited();
    void showContextMenu(const QPoint& position);

    std::shared_ptr<ConversationsViewModel> conversations_;
    Scheduler& clock_;
    QStackedWidget* pages_ = nullptr;
    QListView* list_ = nullptr;
    ConversationRows* rows_ = nullptr;
    QPushButton* newChat_ = nullptr;
    QToolButton* reload_ = nullptr;
    bool showingSelection_ = false;
};

} // namespace vx::chatui
