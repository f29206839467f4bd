#pragma once

#include <QString>

#include <optional>

namespace vx {

// A process running an application, as the desktop knows it. The bundle identifier is the
// id of the application's desktop entry (without ".desktop").
struct RunningApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;

    bool operator==(const RunningApplication&) const = default;
};

} // namespace vx
