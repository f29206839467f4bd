#pragma once

#include "signin/AuthenticationError.h"
#include "signin/DecodingError.h"
#include "signin/JsonFields.h"
#include "signin/ResponseValue.h"

#include <functional>
#include <variant>

namespace vx {

// The response handler that decodes a JSON body into a record: a request failure is
// rethrown; an accepted response without a body throws the error built from the response;
// a body that does not parse or decode throws the cause error (status 0) around the
// decoding failure.
template <typename T>
std::function<T(ResponseResult<AuthenticationError>)> jsonDecodingHandler(std::function<T(const Json&)> decode)
{
    return [decode = std::move(decode)](ResponseResult<AuthenticationError> result) -> T {
        if (auto* error = std::get_if<AuthenticationError>(&result))
            throw std::move(*error);
        const ResponseValue& accepted = std::get<ResponseValue>(result);
        if (!accepted.data)
            throw AuthenticationError::fromResponse(accepted.value, std::nullopt);
        try {
            const auto json = json_fields::parse(*accepted.data);
            if (!json)
                throw DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON."));
            return decode(*json);
        } catch (const AuthenticationError&) {
            throw;
        } catch (...) {
            throw AuthenticationError::fromCause(std::current_exception(), 0);
        }
    };
}

} // namespace vx
