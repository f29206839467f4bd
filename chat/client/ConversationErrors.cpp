#include "chat/client/ConversationErrors.h"

namespace vx {

namespace {
const QString conversationNotFoundText = QStringLiteral("Conversation not found");
}

SendMessageError SendMessageError::badRequest()
{
    return SendMessageError(Case::badRequest, QStringLiteral("Invalid timestamp (is your clock out of sync?)"));
}
SendMessageError SendMessageError::conflict()
{
    return SendMessageError(Case::conflict, QStringLiteral("A response is already in progress"));
}
SendMessageError SendMessageError::notFound()
{
    return SendMessageError(Case::notFound, conversationNotFoundText);
}
SendMessageError SendMessageError::tooManyRequests()
{
    return SendMessageError(Case::tooManyRequests, QStringLiteral("Usage limit exceeded"));
}

GetHistoryError GetHistoryError::notFound()
{
    return GetHistoryError(Case::notFound, conversationNotFoundText);
}

AbortMessageError AbortMessageError::conflict()
{
    return AbortMessageError(Case::conflict, QStringLiteral("No ongoing response found"));
}
AbortMessageError AbortMessageError::notFound()
{
    return AbortMessageError(Case::notFound, conversationNotFoundText);
}

AddToolOutputError AddToolOutputError::conflict()
{
    return AddToolOutputError(Case::conflict, QStringLiteral("No pending tool call found"));
}
AddToolOutputError AddToolOutputError::notFound()
{
    return AddToolOutputError(Case::notFound, conversationNotFoundText);
}

MessageStreamError::MessageStreamError(Case kind, QString description) : Error(std::move(description)), case_(kind) {}

MessageStreamError MessageStreamError::messageError(const QString& text)
{
    MessageStreamError error(Case::messageError, QStringLiteral("Received error: ") + text);
    error.serverText_ = text;
    return error;
}

MessageStreamError MessageStreamError::streamingError(std::exception_ptr underlying)
{
    MessageStreamError error(Case::streamingError, QStringLiteral("Error while streaming: ") + describe(underlying));
    error.underlying_ = std::move(underlying);
    return error;
}

MessageStreamError MessageStreamError::consumerGone()
{
    return MessageStreamError(Case::consumerGone, QStringLiteral("Consumer gone"));
}

MessageStreamError MessageStreamError::invalidMessage()
{
    return MessageStreamError(Case::invalidMessage, QStringLiteral("Received invalid or unfinished message"));
}

} // namespace vx
