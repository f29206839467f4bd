#pragma once

// The user's conversations as the server lists them, and the cache of open conversations
// (most recently selected first; the first is the windowed chat's selection).

#include "api/client/Api.h"
#include "api/schemas/Conversation.h"
#include "chat/conversation/ChatViewModel.h"
#include "core/runtime/Timer.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vx {

// GUI thread only. Held by a shared pointer; its running operations hold it too.
class ConversationsViewModel : public QObject, public std::enable_shared_from_this<ConversationsViewModel> {
    Q_OBJECT
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY listLoadingChanged)

public:
    using Conversation = Components::Schemas::Conversation;
    using Selections = std::vector<std::pair<QString, std::shared_ptr<ChatViewModel>>>;

    static constexpr std::size_t idleCacheLimit = 20;
    static constexpr Milliseconds refreshDelay{1000};

    // Starts the first load of the list.
    static std::shared_ptr<ConversationsViewModel> make(ChatEnvironment environment,
                                                        Scheduler& scheduler = systemScheduler());

    // Newest activity first, conversations without activity (newest first) before them.
    const std::vector<Conversation>& list() const { return list_; }
    bool listLoading() const { return listLoading_; }
    const std::optional<API::CaselessError>& listError() const { return listError_; }
    const Selections& lastSelections() const { return lastSelections_; }
    std::optional<QString> selectedConversationId() const;
    // Nothing keeps the selection; an id selects its cached view model or a new one.
    void setSelectedConversationId(const std::optional<QString>& id);

    // False when a load runs already or the load failed (see listError()).
    QCoro::Task<bool> loadList();
    // The server's errors reach the caller unchanged.
    QCoro::Task<void> createConversation();
    QCoro::Task<void> renameConversation(QString conversationId, QString title);
    QCoro::Task<void> deleteConversation(QString conversationId);
    // Puts the view model first, trims the cache and reloads its history a second later
    // (restarted by every selection).
    void select(std::shared_ptr<ChatViewModel> model);

    // The date section of a conversation's last activity, counted back from `now` in the
    // user's calendar: "Today", "Yesterday", "This week", "Last week", "<n> weeks ago",
    // "Last month", then the month's name, or the year.
    static QString sectionTitle(const QDateTime& date, const QDateTime& now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone(), const QLocale& locale = QLocale());
    QString sectionTitle(const QDateTime& date) const;

    // The stable order of the list.
    static void sortConversations(std::vector<Conversation>& conversations);

Q_SIGNALS:
    void listChanged();
    void listLoadingChanged();
    void listErrorChanged();
    void lastSelectionsChanged();
    // A conversation was deleted on the server.
    void conversationDeleted(const QString& conversationId);

private:
    ConversationsViewModel(ChatEnvironment environment, Scheduler& scheduler);
    void setList(std::vector<Conversation> list);
    std::shared_ptr<ChatViewModel> cachedOrNew(const QString& id);

    ChatEnvironment environment_;
    Scheduler& scheduler_;
    std::vector<Conversation> list_;
    bool listLoading_ = false;
    std::optional<API::CaselessError> listError_;
    Selections lastSelections_;
    ScopedTimer debounceRefreshSelected_;
};

} // namespace vx
