#include "chat/conversations/ConversationsViewModel.h"

#include "api/conversations/Conversations.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"

#include <algorithm>

namespace vx {

namespace {

constexpr std::string_view conversationsTypeName = "ConversationsViewModel";

// Equal values appear once, the first kept.
std::vector<Components::Schemas::Conversation> withoutRepeats(std::vector<Components::Schemas::Conversation> items)
{
    std::vector<Components::Schemas::Conversation> unique;
    for (auto& item : items)
        if (std::find(unique.begin(), unique.end(), item) == unique.end())
            unique.push_back(std::move(item));
    return unique;
}

// Whole units of `step` from `from` to `to` (negative when `to` comes first).
template <typename Step>
qint64 wholeUnits(const QDateTime& from, const QDateTime& to, Step step)
{
    qint64 count = 0;
    if (from <= to) {
        while (step(from, count + 1) <= to)
            ++count;
    } else {
        while (step(from, count - 1) >= to)
            --count;
    }
    return count;
}

} // namespace

std::shared_ptr<ConversationsViewModel> ConversationsViewModel::make(ChatEnvironment environment, Scheduler& scheduler)
{
    std::shared_ptr<ConversationsViewModel> model(new ConversationsViewModel(std::move(environment), scheduler));
    detach([](std::shared_ptr<ConversationsViewModel> self) -> QCoro::Task<void> { co_await self->loadList(); }(model),
           conversationsTypeName);
    return model;
}

ConversationsViewModel::ConversationsViewModel(ChatEnvironment environment, Scheduler& scheduler)
    : environment_(std::move(environment))
    , scheduler_(scheduler)
{
}

std::optional<QString> ConversationsViewModel::selectedConversationId() const
{
    if (lastSelections_.empty())
        return std::nullopt;
    return lastSelections_.front().first;
}

void ConversationsViewModel::setSelectedConversationId(const std::optional<QString>& id)
{
    if (!id)
        return;
    select(cachedOrNew(*id));
}

std::shared_ptr<ChatViewModel> ConversationsViewModel::cachedOrNew(const QString& id)
{
    for (const auto& [cachedId, model] : lastSelections_)
        if (cachedId == id)
            return model;
    return ChatViewModel::make(id, environment_);
}

void ConversationsViewModel::setList(std::vector<Conversation> list)
{
    if (list == list_)
        return;
    list_ = std::move(list);
    Q_EMIT listChanged();
}

void ConversationsViewModel::sortConversations(std::vector<Conversation>& conversations)
{
    std::stable_sort(conversations.begin(), conversations.end(), [](const Conversation& a, const Conversation& b) {
        if (!a.lastActivity && !b.lastActivity)
            return a.createdAt > b.createdAt;
        const TimePoint future = TimePoint::max();
        return a.lastActivity.value_or(future) > b.lastActivity.value_or(future);
    });
}

QCoro::Task<bool> ConversationsViewModel::loadList()
{
    auto self = shared_from_this();
    if (listLoading_)
        co_return false;
    listLoading_ = true;
    Q_EMIT listLoadingChanged();
    listError_.reset();
    Q_EMIT listErrorChanged();
    std::vector<Conversation> conversations;
    try {
        conversations = co_await API::Conversations::list();
    } catch (const API::CaselessError& error) {
        log::error(conversationsTypeName,
                   QStringLiteral("Failed to load conversations: ") + error.localizedDescription());
        listError_ = error;
        Q_EMIT listErrorChanged();
        listLoading_ = false;
        Q_EMIT listLoadingChanged();
        co_return false;
    }
    sortConversations(conversations);
    setList(withoutRepeats(std::move(conversations)));
    listLoading_ = false;
    Q_EMIT listLoadingChanged();
    co_return true;
}

QCoro::Task<void> ConversationsViewModel::createConversation()
{
    auto self = shared_from_this();
    const Conversation conversation = co_await API::Conversations::create();
    if (std::find(list_.begin(), list_.end(), conversation) == list_.end()) {
        std::vector<Conversation> list = list_;
        list.insert(list.begin(), conversation);
        setList(std::move(list));
    }
    select(cachedOrNew(conversation.id));
}

QCoro::Task<void> ConversationsViewModel::renameConversation(QString conversationId, QString title)
{
    auto self = shared_from_this();
    const Conversation renamed = co_await API::Conversations::rename(conversationId, title);
    std::vector<Conversation> list = list_;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Conversation& item) { return item.id == conversationId; });
    if (found == list.end())
        co_return;
    const auto position = found - list.begin();
    list.erase(found);
    if (std::find(list.begin(), list.end(), renamed) == list.end())
        list.insert(list.begin() + position, renamed);
    setList(std::move(list));
}

QCoro::Task<void> ConversationsViewModel::deleteConversation(QString conversationId)
{
    auto self = shared_from_this();
    co_await API::Conversations::deleteConversation(conversationId);
    std::vector<Conversation> list = list_;
    std::erase_if(list, [&](const Conversation& item) { return item.id == conversationId; });
    setList(std::move(list));
    const auto before = lastSelections_.size();
    std::erase_if(lastSelections_, [&](const auto& entry) { return entry.first == conversationId; });
    if (lastSelections_.size() != before)
        Q_EMIT lastSelectionsChanged();
    Q_EMIT conversationDeleted(conversationId);
}

void ConversationsViewModel::select(std::shared_ptr<ChatViewModel> model)
{
    const QString id = model->conversationId();
    Selections selections = lastSelections_;
    std::erase_if(selections, [&](const auto& entry) { return entry.first == id; });
    selections.insert(selections.begin(), {id, std::move(model)});

    // The most recent ones stay, and so does every conversation whose answer is streaming.
    Selections trimmed;
    for (std::size_t index = 0; index < selections.size(); ++index)
        if (index < idleCacheLimit || selections[index].second->isLoadingResponse())
            trimmed.push_back(selections[index]);
    lastSelections_ = std::move(trimmed);
    Q_EMIT lastSelectionsChanged();

    debounceRefreshSelected_.cancel();
    std::weak_ptr<ConversationsViewModel> weak = weak_from_this();
    debounceRefreshSelected_ = scheduler_.schedule(refreshDelay, [weak] {
        auto self = weak.lock();
        if (!self || self->lastSelections_.empty())
            return;
        auto selected = self->lastSelections_.front().second;
        detach([](std::shared_ptr<ChatViewModel> current) -> QCoro::Task<void> { co_await current->loadHistory(); }(
                   selected),
               conversationsTypeName);
    });
}

QString ConversationsViewModel::sectionTitle(const QDateTime& date) const
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<Milliseconds>(scheduler_.now().time_since_epoch()).count(), QTimeZone::utc());
    return sectionTitle(date, now);
}

QString ConversationsViewModel::sectionTitle(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                                             const QLocale& locale)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    if (local.date() == localNow.date())
        return QStringLiteral("Today");
    if (local.date() == localNow.date().addDays(-1))
        return QStringLiteral("Yesterday");

    const qint64 weeks = wholeUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addDays(7 * n); });
    if (weeks == 0)
        return QStringLiteral("This week");
    if (weeks == 1)
        return QStringLiteral("Last week");
    const qint64 months = wholeUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addMonths(int(n)); });
    if (months == 1)
        return QStringLiteral("Last month");
    if (months == 0)
        return QString::number(weeks) + QStringLiteral(" weeks ago");
    const qint64 years = wholeUnits(local, localNow, [](const QDateTime& from, qint64 n) { return from.addYears(int(n)); });
    const QString format = years == 0 ? QStringLiteral("MMMM")
                                      : (months < 4 ? QStringLiteral("MMMM yyyy") : QStringLiteral("yyyy"));
    return locale.toString(local, format);
}

} // namespace vx
