#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <bit>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vx {

// Feeds values into one hash, in order, for the member-wise hashing of value types: equal
// values feed equal sequences. An absent optional feeds 0, a present one 1 and its value.
// Other types are fed through their hashValue(), found by argument-dependent lookup.
class Hasher {
public:
    void combine(bool value) { mix(value ? 1u : 0u); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) void combine(T value) { mix(std::uint64_t(value)); }
    // -0.0 and 0.0 compare equal, so they hash alike.
    void combine(double value) { mix(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value)); }
    void combine(float value) { combine(double(value)); }
    void combine(const QString& value) { mix(qHash(value, 0)); }
    void combine(const QByteArray& value) { mix(qHash(value, 0)); }
    template <typename Rep, typename Period>
    void combine(std::chrono::duration<Rep, Period> value)
    {
        combine(std::chrono::duration_cast<std::chrono::nanoseconds>(value).count());
    }
    template <typename Clock, typename Duration>
    void combine(std::chrono::time_point<Clock, Duration> value)
    {
        combine(value.time_since_epoch());
    }
    template <typename T>
    void combine(const std::optional<T>& value)
    {
        if (!value) {
            mix(0);
            return;
        }
        mix(1);
        combine(*value);
    }
    template <typename T>
    void combine(const std::vector<T>& values)
    {
        mix(values.size());
        for (const T& value : values)
            combine(value);
    }
    template <typename K, typename V>
    void combine(const std::map<K, V>& values)
    {
        mix(values.size());
        for (const auto& [key, value] : values) {
            combine(key);
            combine(value);
        }
    }
    // Enums by their ordinal: equal cases hash alike.
    template <typename E>
    requires std::is_enum_v<E>
    void combine(E value) { mix(std::uint64_t(std::underlying_type_t<E>(value))); }
    void combine(QStringView value) { mix(qHash(value, 0)); }
    void combine(std::string_view value) { mix(std::hash<std::string_view>{}(value)); }
    template <typename T>
    requires requires(const T& value)
    {
        {
            hashValue(value)
            } -> std::convertible_to<std::size_t>;
    }
    void combine(const T& value) { mix(std::uint64_t(hashValue(value))); }

    std::size_t finalize() const { return std::size_t(state_); }

private:
    void mix(std::uint64_t value)
    {
        // splitmix64 finaliser over the running state
        std::uint64_t z = state_ ^ (value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2));
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        state_ = z ^ (z >> 31);
    }

    std::uint64_t state_ = 0x243f6a8885a308d3ULL;
};

// Hashes of texts, agreeing with their equality.
inline std::size_t hashValue(QStringView text) noexcept
{
    return qHash(text, 0);
}
inline std::size_t hashValue(const QString& text) noexcept
{
    return qHash(text, 0);
}
inline std::size_t hashValue(std::string_view utf8) noexcept
{
    return std::hash<std::string_view>{}(utf8);
}

} // namespace vx
