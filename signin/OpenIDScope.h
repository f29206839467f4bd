#pragma once

#include <QString>

#include <optional>

namespace vx {

// A scope that names "openid" as one of its space-separated words stays as it is; any other
// scope gets "openid " in front (an empty scope becomes "openid "). No scope stays none.
std::optional<QString> ensureOpenIDScope(const std::optional<QString>& scope);

} // namespace vx
