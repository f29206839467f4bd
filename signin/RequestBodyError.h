#pragma once

#include "core/runtime/Error.h"

namespace vx {

// The request's parameters could not be written as JSON (for example text that is not
// valid UTF-8); the request is not sent.
class RequestBodyError : public Error {
public:
    explicit RequestBodyError(const QString& reason)
        : Error(QStringLiteral("The request parameters could not be serialised as JSON: %1").arg(reason))
    {
    }
};

} // namespace vx
