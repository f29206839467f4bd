#pragma once

#include <QImage>

#include <variant>

namespace vx {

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
