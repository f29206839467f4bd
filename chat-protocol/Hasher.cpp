#include "chat-protocol/Hasher.h"

#include <QHash>

namespace vx {

std::size_t hashValue(QStringView text) noexcept
{
    return qHash(text, 0);
}

std::size_t hashValue(std::string_view utf8) noexcept
{
    return std::hash<std::string_view>{}(utf8);
}

} // namespace vx
