#pragma once

// The client of one conversation on the server: sends a user message and follows the
// streamed answer snapshot by snapshot, runs the client-side tool calls the answer announces
// and posts their outputs back, fetches the history and aborts the running answer.

#include "api/client/ApiProtocol.h"
#include "api/schemas/ChatMessageTypes.h"
#include "api/schemas/ToolOutputs.h"
#include "chat/client/ConversationErrors.h"
#include "chat/client/SnapshotStream.h"
#include "chat/client/ToolCallRunner.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace vx {

class ConversationClient {
public:
    // Talks to the server through `api`, kept until the last operation ends. `toolRunner`
    // answers the tool calls of streamed answers; without one, tool calls are left to the
    // server.
    ConversationClient(std::shared_ptr<const APIProtocol> api, QString conversationId,
                       std::shared_ptr<ToolCallRunner> toolRunner);

    const QString& conversationId() const noexcept { return conversationId_; }

    // Posts the message and returns as soon as the answer's head has arrived. Fails with
    // SendMessageError. The answer's events are read off the caller's thread; the stream
    // delivers a snapshot once the message has an id, then one per chunk (newest only).
    QCoro::Task<SnapshotStream> sendMessage(API::ChatMessage message) const;
    // The conversation's messages in the server's order. Fails with GetHistoryError.
    QCoro::Task<std::vector<API::ChatMessage>> getHistory() const;
    // Asks the server to stop the running answer. Fails with AbortMessageError.
    QCoro::Task<void> abort() const;
    // Posts a tool's output. Fails with AddToolOutputError.
    QCoro::Task<void> addToolOutput(QString toolCallId, Components::Schemas::ToolOutputIn::Result output) const;

private:
    std::shared_ptr<const APIProtocol> api_;
    QString conversationId_;
    std::shared_ptr<ToolCallRunner> toolRunner_;
};

} // namespace vx
