#include "chat/conversation/ChatViewModel.h"

#include "api/conversations/Conversations.h"
#include "chat/client/ConversationClient.h"
#include "core/ids/ObjectId.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"

namespace vx {

namespace {
constexpr std::string_view viewModelTypeName = "ChatViewModel";

QString causePrefix(ChatViewModel::Cause::Kind kind)
{
    using Kind = ChatViewModel::Cause::Kind;
    switch (kind) {
    case Kind::sendMessageError:
        return QStringLiteral("Error while sending message: ");
    case Kind::messageStreamError:
        return QStringLiteral("Error while streaming: ");
    case Kind::loadHistoryError:
        return QStringLiteral("Error while loading history: ");
    case Kind::abortMessageError:
        return QStringLiteral("Error while aborting message: ");
    }
    return {};
}

bool containsId(const std::vector<API::ChatMessage>& messages, const QString& id)
{
    return std::any_of(messages.begin(), messages.end(), [&](const auto& message) { return message.id == id; });
}

// Replaces the message with the same id (a history reload may already hold it), else appends.
void putMessage(std::vector<API::ChatMessage>& messages, API::ChatMessage message)
{
    for (auto& existing : messages) {
        if (existing.id == message.id) {
            existing = std::move(message);
            return;
        }
    }
    messages.push_back(std::move(message));
}

// An answer that ended (finished or stopped) streams nothing more: text and reasoning the
// server left open are closed, so no caret or "Thinking…" outlives it.
API::ChatMessage endingOpenText(API::ChatMessage message)
{
    for (auto& part : message.parts) {
        if (auto* text = part.getIf<ChatMessagePartKind::text>(); text && text->state == StreamedTextState::streaming)
            text->state = StreamedTextState::done;
        else if (auto* reasoning = part.getIf<ChatMessagePartKind::reasoning>();
                 reasoning && reasoning->state == StreamedTextState::streaming)
            reasoning->state = StreamedTextState::done;
    }
    return message;
}

} // namespace

QString newMessageId()
{
    return QStringLiteral("msg_") + ObjectId().description();
}

ChatViewModel::Cause ChatViewModel::Cause::make(Kind kind, std::exception_ptr error)
{
    return Cause{kind, error, causePrefix(kind) + describe(error)};
}

ChatViewModel::ChatViewModel(QString conversationId, ChatEnvironment environment)
    : conversationId_(std::move(conversationId))
    , environment_(std::move(environment))
{
    if (!environment_.api)
        log::fatal(viewModelTypeName, QStringLiteral("A conversation needs the server API."));
    setInput(makeInput());
}

ChatViewModel::~ChatViewModel() = default;

std::shared_ptr<ChatViewModel> ChatViewModel::make(QString conversationId, ChatEnvironment environment)
{
    std::shared_ptr<ChatViewModel> model(new ChatViewModel(std::move(conversationId), std::move(environment)));
    model->startHistoryLoad();
    return model;
}

QCoro::Task<std::shared_ptr<ChatViewModel>> ChatViewModel::initNewConversation(ChatEnvironment environment)
{
    if (!environment.api)
        log::fatal(viewModelTypeName, QStringLiteral("A conversation needs the server API."));
    const Components::Schemas::Conversation conversation = co_await API::Conversations::create(environment.api);
    co_return make(conversation.id, std::move(environment));
}

void ChatViewModel::startHistoryLoad()
{
    detach(shared_from_this(), &ChatViewModel::loadHistory, viewModelTypeName);
}

ConversationInput* ChatViewModel::makeInput()
{
    return new ConversationInput(environment_.input, this);
}

void ChatViewModel::setInput(ConversationInput* input)
{
    if (input == input_)
        return;
    if (input_)
        disconnect(input_, nullptr, this, nullptr);
    input_ = input;
    connect(input_, &ConversationInput::textChanged, this, &ChatViewModel::updateCanSubmit);
    auto& attachments = input_->attachments();
    connect(&attachments, &UploadableAttachmentCollection::attachmentsChanged, this, &ChatViewModel::updateCanSubmit);
    connect(&attachments, &UploadableAttachmentCollection::uploadStatusChanged, this, &ChatViewModel::updateCanSubmit);
    Q_EMIT inputChanged();
    updateCanSubmit();
}

std::vector<API::ChatMessage> ChatViewModel::messages() const
{
    std::vector<Message> all = history_;
    if (pending_ && !containsId(history_, pending_->id))
        all.push_back(*pending_);
    if (snapshot_ && !containsId(history_, snapshot_->id))
        all.push_back(*snapshot_);
    return all;
}

bool ChatViewModel::canSubmit() const
{
    if (isLoadingResponse_)
        return false;
    if (input_->isEmpty())
        return false;
    return !input_->attachments().hasUploadInProgress();
}

void ChatViewModel::updateCanSubmit()
{
    const bool value = canSubmit();
    if (value == canSubmit_)
        return;
    canSubmit_ = value;
    Q_EMIT canSubmitChanged();
}

void ChatViewModel::setLoadingResponse(bool value)
{
    if (value == isLoadingResponse_)
        return;
    isLoadingResponse_ = value;
    Q_EMIT isLoadingResponseChanged();
    updateCanSubmit();
}

void ChatViewModel::setLoadingHistory(bool value)
{
    if (value == isLoadingHistory_)
        return;
    isLoadingHistory_ = value;
    Q_EMIT isLoadingHistoryChanged();
}

void ChatViewModel::setHistory(std::vector<Message> history)
{
    if (history == history_)
        return;
    history_ = std::move(history);
    Q_EMIT historyChanged();
}

void ChatViewModel::setPending(std::optional<Message> message)
{
    if (message == pending_)
        return;
    pending_ = std::move(message);
    Q_EMIT pendingChanged();
}

void ChatViewModel::setSnapshot(std::optional<Message> message)
{
    if (message == snapshot_)
        return;
    snapshot_ = std::move(message);
    Q_EMIT snapshotChanged();
}

void ChatViewModel::appendError(Cause::Kind kind, std::exception_ptr error, Action action)
{
    errors_.push_back(
        Error{QUuid::createUuid(), Cause::make(kind, std::move(error)), action, QDateTime::currentDateTimeUtc()});
    Q_EMIT errorsChanged();
}

void ChatViewModel::removeErrors(Action action)
{
    std::erase_if(errors_, [action](const Error& error) { return error.action == action; });
    Q_EMIT errorsChanged();
}

void ChatViewModel::removeError(const QUuid& id)
{
    std::erase_if(errors_, [&id](const Error& error) { return error.id == id; });
    Q_EMIT errorsChanged();
}

QCoro::Task<bool> ChatViewModel::submit()
{
    auto self = shared_from_this();
    if (input_->isEmpty()) {
        log::warning(viewModelTypeName, QStringLiteral("ignored sendMessage due to empty input"));
        co_return false;
    }
    if (input_->attachments().hasUploadInProgress()) {
        log::warning(viewModelTypeName, QStringLiteral("ignored sendMessage due to uploads"));
        co_return false;
    }
    QPointer<ConversationInput> oldInput = input_;
    std::vector<Message::Part> parts = oldInput->makeParts();
    setInput(makeInput());

    const bool sent = co_await sendMessage(std::move(parts));
    if (!oldInput)
        co_return sent;
    if (sent) {
        oldInput->deleteLater();
        co_return true;
    }
    auto& attachments = oldInput->attachments();
    attachments.clearErrors();
    attachments.removeIf(
        [](const UploadableAttachment& member) { return member.status().kind == UploadStatus::Kind::failed; });
    ConversationInput* discarded = input_;
    setInput(oldInput);
    if (discarded && discarded != oldInput)
        discarded->deleteLater();
    co_return false;
}

QCoro::Task<bool> ChatViewModel::sendMessage(std::vector<Message::Part> parts)
{
    auto self = shared_from_this();
    if (isLoadingResponse_) {
        log::warning(viewModelTypeName, QStringLiteral("ignored sendMessage due to another in progress"));
        co_return false;
    }
    setLoadingResponse(true);
    std::erase_if(errors_, [](const Error& error) { return error.action == Action::sendMessage; });
    std::erase_if(errors_, [](const Error& error) { return error.action == Action::abortMessage; });
    Q_EMIT errorsChanged();

    Message message(newMessageId(), ChatMessageRole::user, std::nullopt, std::move(parts));
    setPending(message);

    const ConversationClient client(environment_.api, conversationId_, environment_.toolRunner);
    std::optional<SnapshotStream> stream;
    try {
        stream.emplace(co_await client.sendMessage(std::move(message)));
    } catch (...) {
        setLoadingResponse(false);
        appendError(Cause::Kind::sendMessageError, std::current_exception(), Action::sendMessage);
        co_return false;
    }

    try {
        while (std::optional<Message> snapshot = co_await stream->next())
            setSnapshot(std::move(*snapshot));
    } catch (...) {
        setLoadingResponse(false);
        appendError(Cause::Kind::messageStreamError, std::current_exception(), Action::sendMessage);
        setPending(std::nullopt);
        setSnapshot(std::nullopt);
        co_return false;
    }

    setLoadingResponse(false);
    std::vector<Message> history = history_;
    if (pending_)
        putMessage(history, *pending_);
    if (snapshot_)
        putMessage(history, endingOpenText(*snapshot_));
    setHistory(std::move(history));
    setPending(std::nullopt);
    setSnapshot(std::nullopt);
    co_return true;
}

QCoro::Task<bool> ChatViewModel::abortMessage()
{
    auto self = shared_from_this();
    if (!isLoadingResponse_) {
        log::warning(viewModelTypeName, QStringLiteral("ignored abortMessage due to no pending message"));
        co_return false;
    }
    removeErrors(Action::abortMessage);
    const ConversationClient client(environment_.api, conversationId_, environment_.toolRunner);
    try {
        co_await client.abort();
        co_return true;
    } catch (...) {
        appendError(Cause::Kind::abortMessageError, std::current_exception(), Action::abortMessage);
        co_return false;
    }
}

QCoro::Task<bool> ChatViewModel::loadHistory()
{
    auto self = shared_from_this();
    if (isLoadingHistory_) {
        log::warning(viewModelTypeName, QStringLiteral("ignored loadHistory due to another in progress"));
        co_return false;
    }
    setLoadingHistory(true);
    const ConversationClient client(environment_.api, conversationId_, environment_.toolRunner);
    std::vector<Message> messages;
    try {
        messages = co_await client.getHistory();
    } catch (...) {
        setLoadingHistory(false);
        appendError(Cause::Kind::loadHistoryError, std::current_exception(), Action::loadHistory);
        co_return false;
    }
    setLoadingHistory(false);
    removeErrors(Action::loadHistory);
    setHistory(std::move(messages));
    co_return true;
}

} // namespace vx
