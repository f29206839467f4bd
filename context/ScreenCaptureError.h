#pragma once

#include "core/runtime/Error.h"

namespace vx {

// Screen capture cannot begin.
class ScreenCaptureError : public Error {
public:
    enum class Kind { unavailable };

    // "Screen capture is unavailable: " and the wrapped error's text.
    static ScreenCaptureError unavailable(const QString& wrappedDescription);

    Kind kind() const noexcept { return Kind::unavailable; }
    const QString& wrappedDescription() const noexcept { return wrapped_; }

private:
    ScreenCaptureError(QString description, QString wrapped);
    QString wrapped_;
};

} // namespace vx
