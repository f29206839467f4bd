#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx::UIModel {

// One running application as read at one moment; its key is its bundle identifier.
struct Application {
    QString key;
    std::optional<QString> bundleId;
    std::optional<QString> name;
    qint64 timestamp = 0;

    Json toJSON() const;
    static Application fromJSON(const Json& value);

    bool operator==(const Application&) const = default;
};

std::size_t hashValue(const Application& application);
inline std::size_t qHash(const Application& application, std::size_t seed = 0)
{
    return hashValue(application) ^ seed;
}

} // namespace vx::UIModel
