#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace vx::UIModel {

// Feeds the fields of a model value, in declaration order, into one hash; optional fields
// contribute a presence marker before their value.
class HashCombiner {
public:
    void add(std::size_t value) noexcept { state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }
    void add(const QString& text) noexcept { add(std::size_t(qHash(text, 0))); }
    void add(qint64 number) noexcept { add(std::hash<qint64>{}(number)); }
    void add(bool flag) noexcept { add(std::size_t(flag ? 1 : 2)); }
    // Negative zero hashes as zero, as the two compare equal.
    void add(double number) noexcept { add(std::hash<double>{}(number == 0.0 ? 0.0 : number)); }

    template <typename T>
    void add(const std::optional<T>& value)
    {
        add(std::size_t(value ? 1 : 0));
        if (value)
            addValue(*value);
    }

    template <typename T>
    void addValue(const T& value)
    {
        if constexpr (requires { add(value); })
            add(value);
        else
            add(hashValue(value));
    }

    std::size_t result() const noexcept { return state_; }

private:
    std::size_t state_ = 0;
};

} // namespace vx::UIModel
