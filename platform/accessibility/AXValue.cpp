#include "platform/accessibility/AXValue.h"

namespace vx {

std::optional<QList<AXValue>> AXValue::list() const
{
    if (const auto* items = std::get_if<std::shared_ptr<const QList<AXValue>>>(&data_))
        return **items;
    return std::nullopt;
}

bool AXValue::operator==(const AXValue& other) const
{
    if (data_.index() != other.data_.index())
        return false;
    if (kind() == Kind::List)
        return *list() == *other.list();
    return data_ == other.data_;
}

} // namespace vx
