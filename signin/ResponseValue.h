#pragma once

#include "signin/HttpResponse.h"

#include <QByteArray>

#include <optional>
#include <variant>

namespace vx {

// An accepted response, handed to a request's response handler.
struct ResponseValue {
    HttpResponse value;
    std::optional<QByteArray> data; // absent when accepted without a body
};

// What a response handler receives: the accepted response, or the request's error.
template <typename E>
using ResponseResult = std::variant<ResponseValue, E>;

} // namespace vx
