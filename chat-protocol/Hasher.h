#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vx {

std::size_t hashValue(QStringView text) noexcept;
inline std::size_t hashValue(const QString& text) noexcept { return hashValue(QStringView(text)); }
std::size_t hashValue(std::string_view utf8) noexcept;

// Feeds values in order into one hash. Every type of the chat model hashes the fields that its
// equality compares, in the same order, so equal values hash alike. Values of our own types go
// through their hashValue() overloads, found by argument-dependent lookup.
class Hasher {
public:
    void combine(std::size_t value) noexcept
    {
        state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
    }

    template <typename T>
    void add(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T>) {
            combine(std::hash<T>{}(value));
        } else if constexpr (std::is_enum_v<T>) {
            // Enums of the model contribute their raw string.
            const auto raw = rawValue(value);
            combine(hashValue(std::string_view(raw.data(), std::size_t(raw.size()))));
        } else {
            combine(hashValue(value));
        }
    }

    // A presence marker, then the value when there is one.
    template <typename T>
    void add(const std::optional<T>& value)
    {
        combine(value ? 1 : 0);
        if (value)
            add(*value);
    }

    std::size_t result() const noexcept { return state_; }

private:
    std::size_t state_ = 0;
};

} // namespace vx
