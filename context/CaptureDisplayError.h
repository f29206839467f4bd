#pragma once

#include "core/runtime/Error.h"

namespace vx {

// Why a display could not be captured.
class CaptureDisplayError : public Error {
public:
    enum class Kind { captureFailed, notFound };

    // "Failed to capture display: " + the wrapped error's text.
    static CaptureDisplayError captureFailed(const QString& wrappedDescription);
    // "Display not found".
    static CaptureDisplayError notFound();

    Kind kind() const noexcept { return kind_; }
    const QString& wrappedDescription() const noexcept { return wrapped_; }

private:
    CaptureDisplayError(Kind kind, QString description, QString wrapped);
    Kind kind_;
    QString wrapped_;
};

} // namespace vx
