#pragma once

#include "core/runtime/Error.h"

namespace vx {

// A request the window server could not answer; the text says which.
class WindowServerError : public Error {
public:
    using Error::Error;

    static WindowServerError unreachable() { return WindowServerError(QStringLiteral("The display cannot be reached")); }
};

} // namespace vx
