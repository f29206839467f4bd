#include "chat/client/ConversationClient.h"

#include "api/client/Api.h"
#include "api/operations/ConversationOperations.h"
#include "api/runtime/ServerSentEvents.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"

#include <variant>

namespace vx {

using Components::Schemas::ToolInputAvailableChunk;
using Components::Schemas::ToolOutputIn;

namespace {

constexpr std::string_view clientTypeName = "ConversationClient";

// The consumer went away: the reader stops before its next event.
struct ReaderCancelled {};

QCoro::Task<void> runToolCallAndPost(ConversationClient client, std::shared_ptr<ToolCallRunner> runner,
                                     ToolInputAvailableChunk chunk)
{
    std::optional<ToolCallRunner::Result> result = co_await runner->runToolCall(chunk.payload, chunk.toolCallId());
    if (!result)
        co_return;
    try {
        co_await client.addToolOutput(chunk.toolCallId(), std::move(*result));
    } catch (...) {
        log::trace(log::chatDiagnostics, QStringLiteral("Failed to add tool output: ") + describe(std::current_exception()));
    }
}

// One task per tool call, on the GUI thread, where the tools live. Nothing keeps its handle:
// neither the end of the stream nor the consumer going away stops it.
void startToolCall(const ConversationClient& client, const std::shared_ptr<ToolCallRunner>& runner,
                   const ToolInputAvailableChunk& chunk)
{
    if (!runner)
        return;
    Executor::main().post([client, runner, chunk] { detach(runToolCallAndPost(client, runner, chunk), clientTypeName); });
}

// Reads the answer's events on the API's background executor, folds them into the message
// and hands each snapshot to the channel. The body is dropped (and the transfer stopped) as
// soon as the answer is decided, so nothing after the end is read.
QCoro::Task<void> readAnswer(http::Body body, std::shared_ptr<SnapshotChannel> channel, ConversationClient client,
                             std::shared_ptr<ToolCallRunner> runner)
{
    auto events = std::make_unique<http::ServerSentEventStream>(std::move(body));
    API::ChatMessageBuilder builder;
    std::exception_ptr failure;
    try {
        for (;;) {
            if (channel->isCancelled())
                throw ReaderCancelled{};
            std::optional<http::ServerSentEvent> event = co_await events->next();
            if (!event)
                break;
            if (channel->isCancelled())
                throw ReaderCancelled{};
            std::optional<Json> data = http::jsonData(*event);
            if (!data)
                continue;
            const API::ChatMessageChunk chunk = API::ChatMessageChunk::decode(*data);
            builder.append(chunk);
            if (auto snapshot = builder.build())
                channel->yield(std::move(*snapshot));
            if (const auto* toolCall = std::get_if<ToolInputAvailableChunk>(&chunk.value()))
                startToolCall(client, runner, *toolCall);
            if (builder.done()) {
                events.reset();
                if (builder.error())
                    channel->finish(std::make_exception_ptr(MessageStreamError::messageError(*builder.error())));
                else if (builder.build())
                    channel->finish();
                else
                    channel->finish(std::make_exception_ptr(MessageStreamError::invalidMessage()));
                co_return;
            }
        }
        events.reset();
        channel->finish(std::make_exception_ptr(MessageStreamError::invalidMessage()));
        co_return;
    } catch (const ReaderCancelled&) {
        failure = std::make_exception_ptr(MessageStreamError::consumerGone());
    } catch (...) {
        log::trace(log::chatDiagnostics, describe(std::current_exception()));
        failure = std::make_exception_ptr(MessageStreamError::streamingError(std::current_exception()));
    }
    events.reset();
    channel->finish(failure);
}

} // namespace

ConversationClient::ConversationClient(std::shared_ptr<const APIProtocol> api, QString conversationId,
                                       std::shared_ptr<ToolCallRunner> toolRunner)
    : api_(std::move(api))
    , conversationId_(std::move(conversationId))
    , toolRunner_(std::move(toolRunner))
{
}

QCoro::Task<SnapshotStream> ConversationClient::sendMessage(API::ChatMessage message) const
{
    ConversationClient self = *this;
    auto work = [self, message = std::move(message)]() -> QCoro::Task<SnapshotStream> {
        using namespace Operations::V1_sendConversationMessage;
        Input input{.path = {self.conversationId_}, .headers = {}, .body = {{message}}};
        Output output = co_await self.api_->v1_sendConversationMessage(std::move(input));
        switch (output.kind()) {
        case Output::Case::created: {
            auto channel = std::make_shared<SnapshotChannel>();
            detach(readAnswer(output.created()->body.textEventStream, channel, self, self.toolRunner_), clientTypeName);
            co_return SnapshotStream(channel);
        }
        case Output::Case::badRequest:
            throw SendMessageError::badRequest();
        case Output::Case::notFound:
            throw SendMessageError::notFound();
        case Output::Case::conflict:
            throw SendMessageError::conflict();
        case Output::Case::tooManyRequests:
            throw SendMessageError::tooManyRequests();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<SendMessageError>(output.undocumented()->statusCode);
    };
    return API::wrapped<SendMessageError>(std::move(work));
}

QCoro::Task<std::vector<API::ChatMessage>> ConversationClient::getHistory() const
{
    auto work = [api = api_, id = conversationId_]() -> QCoro::Task<std::vector<API::ChatMessage>> {
        using namespace Operations::V1_getConversation;
        Input input{.path = {id}, .headers = {}};
        const Output output = co_await api->v1_getConversation(std::move(input));
        switch (output.kind()) {
        case Output::Case::ok:
            co_return std::vector<API::ChatMessage>(output.ok()->body.json);
        case Output::Case::notFound:
            throw GetHistoryError::notFound();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<GetHistoryError>(output.undocumented()->statusCode);
    };
    return API::wrapped<GetHistoryError>(std::move(work));
}

QCoro::Task<void> ConversationClient::abort() const
{
    auto work = [api = api_, id = conversationId_]() -> QCoro::Task<void> {
        using namespace Operations::V1_abortConversationMessage;
        Input input{.path = {id}, .headers = {}};
        const Output output = co_await api->v1_abortConversationMessage(std::move(input));
        switch (output.kind()) {
        case Output::Case::noContent:
            co_return;
        case Output::Case::notFound:
            throw AbortMessageError::notFound();
        case Output::Case::conflict:
            throw AbortMessageError::conflict();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<AbortMessageError>(output.undocumented()->statusCode);
    };
    return API::wrapped<AbortMessageError>(std::move(work));
}

QCoro::Task<void> ConversationClient::addToolOutput(QString toolCallId, ToolOutputIn::Result output) const
{
    log::trace(log::chatDiagnostics, QStringLiteral("Adding result to tool call with ID ") + toolCallId);
    auto work = [api = api_, id = conversationId_, toolCallId, output = std::move(output)]() -> QCoro::Task<void> {
        using namespace Operations::V1_addToolOutput;
        ToolOutputIn body{.envelope = {toolCallId}, .payload = output};
        Input input{.path = {id}, .headers = {}, .body = {body}};
        const Output answer = co_await api->v1_addToolOutput(std::move(input));
        switch (answer.kind()) {
        case Output::Case::noContent:
            co_return;
        case Output::Case::notFound:
            throw AddToolOutputError::notFound();
        case Output::Case::conflict:
            throw AddToolOutputError::conflict();
        case Output::Case::undocumented:
            break;
        }
        API::failUndocumented<AddToolOutputError>(answer.undocumented()->statusCode);
    };
    return API::wrapped<AddToolOutputError>(std::move(work));
}

} // namespace vx
