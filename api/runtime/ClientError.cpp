#include "api/runtime/ClientError.h"

#include "api/runtime/RuntimeError.h"

namespace vx::http {
namespace {

QString describeCall(const QString& operationId, const QString& cause, const std::exception_ptr& underlying)
{
    return QStringLiteral("Client encountered an error invoking the operation \"%1\", caused by \"%2\", "
                          "underlying error: %3.")
        .arg(operationId, cause, describe(underlying));
}

} // namespace

ClientError::ClientError(Context context, QString causeDescription, std::exception_ptr underlyingError)
    : Error(describeCall(context.operationId, causeDescription, underlyingError))
    , context_(std::move(context))
    , cause_(std::move(causeDescription))
    , underlying_(std::move(underlyingError))
{
}

ClientError ClientError::make(std::exception_ptr error, const Context& context)
{
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& existing) {
        Context filled = existing.context_;
        if (filled.operationId.isEmpty())
            filled.operationId = context.operationId;
        if (!filled.operationInput.has_value())
            filled.operationInput = context.operationInput;
        if (!filled.request)
            filled.request = context.request;
        if (!filled.requestBody)
            filled.requestBody = context.requestBody;
        if (!filled.baseURL)
            filled.baseURL = context.baseURL;
        if (!filled.response)
            filled.response = context.response;
        if (!filled.responseBody)
            filled.responseBody = context.responseBody;
        return ClientError(std::move(filled), existing.cause_, existing.underlying_);
    } catch (const RuntimeError& runtime) {
        std::exception_ptr underlying = runtime.underlyingError() ? runtime.underlyingError() : error;
        return ClientError(context, runtime.localizedDescription(), underlying);
    } catch (...) {
        return ClientError(context, QStringLiteral("Unknown"), error);
    }
}

} // namespace vx::http
