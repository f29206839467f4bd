#pragma once

#include "core/runtime/Error.h"

namespace vx {

// Why the windows of an application could not be captured at all.
class CaptureAppWindowsError : public Error {
public:
    enum class Kind { captureFailed, blacklisted, notFound };

    // "Failed to capture app windows: " + the wrapped error's text.
    static CaptureAppWindowsError captureFailed(const QString& wrappedDescription);
    // "App is blacklisted".
    static CaptureAppWindowsError blacklisted();
    // "App not found or has no windows".
    static CaptureAppWindowsError notFound();

    Kind kind() const noexcept { return kind_; }

private:
    CaptureAppWindowsError(Kind kind, QString description);
    Kind kind_;
};

} // namespace vx
