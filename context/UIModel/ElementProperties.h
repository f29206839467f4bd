#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx::UIModel {

// The accessibility properties of one element; every field is absent when the element does
// not report it.
struct ElementProperties {
    std::optional<QString> role;
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> help;
    std::optional<QString> value;
    std::optional<QString> placeholder;
    std::optional<QString> label;
    std::optional<QString> roleDesc;
    std::optional<bool> isEnabled;

    Json toJSON() const;
    static ElementProperties fromJSON(const Json& value);

    bool operator==(const ElementProperties&) const = default;
};

std::size_t hashValue(const ElementProperties& properties);
inline std::size_t qHash(const ElementProperties& properties, std::size_t seed = 0)
{
    return hashValue(properties) ^ seed;
}

} // namespace vx::UIModel
