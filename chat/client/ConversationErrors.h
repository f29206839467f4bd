#pragma once

// The errors of one conversation's server calls and of its answer stream. Each case's text
// is fixed; the unknown cases carry the error underneath ("Error: " + its text).

#include "api/client/WrapperError.h"
#include "core/runtime/Error.h"

#include <QString>

#include <exception>
#include <optional>

namespace vx {

enum class SendMessageErrorCase { unknown, badRequest, conflict, notFound, tooManyRequests };

class SendMessageError : public API::WrapperError<SendMessageErrorCase> {
public:
    static SendMessageError unknown(std::exception_ptr underlying) { return SendMessageError(std::move(underlying)); }
    static SendMessageError badRequest();
    static SendMessageError conflict();
    static SendMessageError notFound();
    static SendMessageError tooManyRequests();

private:
    using WrapperError::WrapperError;
};

enum class GetHistoryErrorCase { unknown, notFound };

class GetHistoryError : public API::WrapperError<GetHistoryErrorCase> {
public:
    static GetHistoryError unknown(std::exception_ptr underlying) { return GetHistoryError(std::move(underlying)); }
    static GetHistoryError notFound();

private:
    using WrapperError::WrapperError;
};

enum class AbortMessageErrorCase { unknown, conflict, notFound };

class AbortMessageError : public API::WrapperError<AbortMessageErrorCase> {
public:
    static AbortMessageError unknown(std::exception_ptr underlying) { return AbortMessageError(std::move(underlying)); }
    static AbortMessageError conflict();
    static AbortMessageError notFound();

private:
    using WrapperError::WrapperError;
};

enum class AddToolOutputErrorCase { unknown, conflict, notFound };

class AddToolOutputError : public API::WrapperError<AddToolOutputErrorCase> {
public:
    static AddToolOutputError unknown(std::exception_ptr underlying) { return AddToolOutputError(std::move(underlying)); }
    static AddToolOutputError conflict();
    static AddToolOutputError notFound();

private:
    using WrapperError::WrapperError;
};

// How an answer stream failed. Texts: messageError "Received error: " + the server's text;
// streamingError "Error while streaming: " + the read failure's text; consumerGone "Consumer
// gone"; invalidMessage "Received invalid or unfinished message".
class MessageStreamError : public Error {
public:
    enum class Case { messageError, streamingError, consumerGone, invalidMessage };

    static MessageStreamError messageError(const QString& text);
    static MessageStreamError streamingError(std::exception_ptr underlying);
    static MessageStreamError consumerGone();
    static MessageStreamError invalidMessage();

    Case kind() const noexcept { return case_; }
    // The server's text (messageError only).
    const std::optional<QString>& serverText() const noexcept { return serverText_; }
    // The read failure (streamingError only).
    std::exception_ptr underlyingError() const noexcept { return underlying_; }

private:
    MessageStreamError(Case kind, QString description);
    Case case_;
    std::optional<QString> serverText_;
    std::exception_ptr underlying_;
};

} // namespace vx
