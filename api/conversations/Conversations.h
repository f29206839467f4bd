#pragma once

// The conversation list's operations on the server: create, list, rename and delete. Each
// runs on the API's background executor, whatever thread calls it, through the client it is
// given (the process's shared one by default), and fails with its own error type.

#include "api/client/Api.h"
#include "api/schemas/Conversation.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace vx::API::Conversations {

enum class ConversationErrorCase { unknown, notFound };

// Texts: notFound "Conversation not found"; unknown "Error: " + the underlying error's text.
class RenameError : public API::WrapperError<ConversationErrorCase> {
public:
    static RenameError unknown(std::exception_ptr underlying) { return RenameError(std::move(underlying)); }
    static RenameError notFound();

private:
    using WrapperError::WrapperError;
};

// Texts: notFound "Conversation not found"; unknown "Error: " + the underlying error's text.
class DeleteError : public API::WrapperError<ConversationErrorCase> {
public:
    static DeleteError unknown(std::exception_ptr underlying) { return DeleteError(std::move(underlying)); }
    static DeleteError notFound();

private:
    using WrapperError::WrapperError;
};

// A new conversation (201). Fails with API::CaselessError.
QCoro::Task<Components::Schemas::Conversation> create(std::shared_ptr<const APIProtocol> api = sharedClient());

// The user's conversations (200), in the server's order. Fails with API::CaselessError.
QCoro::Task<std::vector<Components::Schemas::Conversation>> list(std::shared_ptr<const APIProtocol> api = sharedClient());

// The conversation with its new title (200). Fails with RenameError.
QCoro::Task<Components::Schemas::Conversation> rename(QString conversationId, QString title,
                                                      std::shared_ptr<const APIProtocol> api = sharedClient());

// Deletes the conversation (204). Fails with DeleteError. (`delete` is a C++ keyword.)
QCoro::Task<void> deleteConversation(QString conversationId, std::shared_ptr<const APIProtocol> api = sharedClient());

} // namespace vx::API::Conversations
