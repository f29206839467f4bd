#pragma once

// The conversation list's operations on the server: create, list, rename and delete. Each
// runs on the API's background executor, whatever thread calls it, and fails with its own
// error type.

#include "api/API.h"
#include "api/schemas/Conversation.h"
#include "platform/runtime/Error.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <vector>

namespace vx::API_Chat_Conversations {

// Texts: notFound "Conversation not found"; unknown "Error: " + the underlying error's text.
class RenameError : public Error {
public:
    enum class Case { unknown, notFound };

    static RenameError unknown(std::exception_ptr underlying);
    static RenameError notFound();

    Case kind() const noexcept { return case_; }
    // The error underneath (unknown only).
    std::exception_ptr underlyingError() const noexcept { return underlying_; }

private:
    RenameError(Case kind, QString description, std::exception_ptr underlying);
    Case case_;
    std::exception_ptr underlying_;
};

// Texts: notFound "Conversation not found"; unknown "Error: " + the underlying error's text.
class DeleteError : public Error {
public:
    enum class Case { unknown, notFound };

    static DeleteError unknown(std::exception_ptr underlying);
    static DeleteError notFound();

    Case kind() const noexcept { return case_; }
    std::exception_ptr underlyingError() const noexcept { return underlying_; }

private:
    DeleteError(Case kind, QString description, std::exception_ptr underlying);
    Case case_;
    std::exception_ptr underlying_;
};

// A new conversation (201). Fails with API::CaselessError.
QCoro::Task<Components::Schemas::Conversation> create();

// The user's conversations (200), in the server's order. Fails with API::CaselessError.
QCoro::Task<std::vector<Components::Schemas::Conversation>> list();

// The conversation with its new title (200). Fails with RenameError.
QCoro::Task<Components::Schemas::Conversation> rename(QString conversationId, QString title);

// Deletes the conversation (204). Fails with DeleteError. (`delete` is a C++ keyword.)
QCoro::Task<void> deleteConversation(QString conversationId);

} // namespace vx::API_Chat_Conversations
