#include "core/preferences/InMemoryPreferences.h"

namespace vx {

std::optional<QVariant> InMemoryPreferences::object(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = values_.constFind(key);
    if (it == values_.cend())
        return std::nullopt;
    return *it;
}

void InMemoryPreferences::set(const QString& key, const QVariant& value)
{
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}

void InMemoryPreferences::remove(const QString& key)
{
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

} // namespace vx
