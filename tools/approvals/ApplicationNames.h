#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vx {

// The display name of an application by its id, as the shell knows it. The application
// installs the lookup at start-up; without one, or when it finds nothing, the id stands for
// the name.
using ApplicationNameLookup = std::function<std::optional<QString>(const QString& bundleId)>;

void installApplicationNameLookup(ApplicationNameLookup lookup);
QString applicationDisplayName(const QString& bundleId);
// The same through `lookup` instead of the installed one (when `lookup` is set).
QString applicationDisplayName(const QString& bundleId, const ApplicationNameLookup& lookup);

} // namespace vx
