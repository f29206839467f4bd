#pragma once

#include "platform/accessibility/AXError.h"

#include <QtGlobal>

#include <optional>
#include <utility>

namespace vx {

// What an accessibility request gives: a value, or the error code it failed with.
template <typename T>
class AXResult {
public:
    // A result without an answer (Failure); lets results be declared before they arrive.
    AXResult() = default;
    AXResult(T value) : value_(std::move(value)), error_(AXError::Success) {}
    AXResult(AXError error) : error_(error) { Q_ASSERT(error != AXError::Success); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Success when there is a value.
    AXError error() const { return error_; }

    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    AXError error_ = AXError::Failure;
};

} // namespace vx
