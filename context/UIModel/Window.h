#pragma once

#include "context/UIModel/Frame.h"
#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx::UIModel {

// One window of an application as read at one moment.
struct Window {
    QString key;
    std::optional<QString> documentUri;
    std::optional<QString> title;
    // In global screen coordinates.
    std::optional<Frame> frameInScreen;
    qint64 timestamp = 0;

    Json toJSON() const;
    static Window fromJSON(const Json& value);

    bool operator==(const Window&) const = default;
};

std::size_t hashValue(const Window& window);
inline std::size_t qHash(const Window& window, std::size_t seed = 0) { return hashValue(window) ^ seed; }

} // namespace vx::UIModel
