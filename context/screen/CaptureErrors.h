#pragma once

// Why a screen capture could not begin, or an item of it could not be captured, and the
// outcome of capturing one item.

#include "core/runtime/Error.h"

#include <QImage>
#include <variant>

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


// The outcome of capturing one item: its image, or the error it failed with.
template <typename E>
class CaptureResult {
public:
    CaptureResult(QImage image) : outcome_(std::move(image)) {}
    CaptureResult(E error) : outcome_(std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    // The image, or nullptr for a failure.
    const QImage* image() const { return std::get_if<QImage>(&outcome_); }
    // The error, or nullptr for a success.
    const E* error() const { return std::get_if<E>(&outcome_); }

private:
    std::variant<QImage, E> outcome_;
};

} // namespace vx
