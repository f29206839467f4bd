#include "chat/conversations/ConversationsViewModel.h"

#include "api/conversations/Conversations.h"
#include "chat/conversations/SectionTitles.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"

#include <algorithm>
#include <unordered_set>

namespace vx {

namespace {

constexpr std::string_view conversationsTypeName = "ConversationsViewModel";

// Equal values appear once, the first kept. Each value is compared only with those of its own
// hash, so a list of thousands takes no longer than reading it.
std::vector<Components::Schemas::Conversation> withoutRepeats(std::vector<Components::Schemas::Conversation> items)
{
    using Conversation = Components::Schemas::Conversation;
    struct Hash {
        std::size_t operator()(const Conversation* value) const { return hashValue(*value); }
    };
    struct Equal {
        bool operator()(const Conversation* a, const Conversation* b) const { return *a == *b; }
    };
    std::vector<Conversation> unique;
    unique.reserve(items.size()); // the set points into it
    std::unordered_set<const Conversation*, Hash, Equal> seen;
    seen.reserve(items.size());
    for (auto& item : items) {
        if (seen.contains(&item))
            continue;
        unique.push_back(std::move(item));
        seen.insert(&unique.back());
    }
    return unique;
}

} // namespace

std::shared_ptr<ConversationsViewModel> ConversationsViewModel::make(ChatEnvironment environment, Scheduler& scheduler)
{
    std::shared_ptr<ConversationsViewModel> model(new ConversationsViewModel(std::move(environment), scheduler));
    detach(model, &ConversationsViewModel::loadList, conversationsTypeName);
    return model;
}

ConversationsViewModel::ConversationsViewModel(ChatEnvironment environment, Scheduler& scheduler)
    : environment_(std::move(environment))
    , scheduler_(scheduler)
{
    if (!environment_.api)
        log::fatal(conversationsTypeName, QStringLiteral("The conversations list needs the server API."));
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
        conversations = co_await API::Conversations::list(environment_.api);
    } catch (const API::CaselessError& error) {
        log::error(conversationsTypeName, QStringLiteral("Failed to load conversations: ") + error.localizedDescription());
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
    const Conversation conversation = co_await API::Conversations::create(environment_.api);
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
    const Conversation renamed = co_await API::Conversations::rename(conversationId, title, environment_.api);
    std::vector<Conversation> list = list_;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const Conversation& item) { return item.id == conversationId; });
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
    co_await API::Conversations::deleteConversation(conversationId, environment_.api);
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

    std::weak_ptr<ConversationsViewModel> weak = weak_from_this();
    debounceRefreshSelected_ = scheduler_.schedule(refreshDelay, [weak] {
        auto self = weak.lock();
        if (!self || self->lastSelections_.empty())
            return;
        auto selected = self->lastSelections_.front().second;
        detach(std::move(selected), &ChatViewModel::loadHistory, conversationsTypeName);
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
    return ConversationSectionTitles(now, zone, locale).title(date);
}

} // namespace vx
