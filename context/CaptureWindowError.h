#pragma once

#include "core/runtime/Error.h"

namespace vx {

// Why a window could not be captured.
class CaptureWindowError : public Error {
public:
    enum class Kind { blacklisted, captureFailed, notFound };

    // "Window is from a blacklisted app (" + the bundle identifier + ")".
    static CaptureWindowError blacklisted(const QString& bundleId);
    // "Failed to capture window: " + the wrapped error's text.
    static CaptureWindowError captureFailed(const QString& wrappedDescription);
    // "Window not found".
    static CaptureWindowError notFound();

    Kind kind() const noexcept { return kind_; }
    const QString& bundleId() const noexcept { return detail_; }
    const QString& wrappedDescription() const noexcept { return detail_; }

private:
    CaptureWindowError(Kind kind, QString description, QString detail);
    Kind kind_;
    QString detail_;
};

} // namespace vx
