#pragma once

#include "context/model/ElementSelection.h"
#include "context/model/UIModel.h"
#include "core/json/Json.h"

#include <string_view>

#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

namespace json {
class Decoder;
}

// The selection context as it travels to the server in a data part of the user's message.
struct SelectionContextData {
    static constexpr std::string_view schemaName = "SelectionContextData";

    // Always "data-selectionContext": a constant of the type, never read from JSON.
    QString type = QStringLiteral("data-selectionContext");
    UIModel::ElementSelection selection;
    UIModel::ElementProperties properties;
    std::optional<QString> key;
    std::optional<UIModel::Window> window;
    std::optional<UIModel::Application> application;

    SelectionContextData(UIModel::ElementSelection selection, UIModel::ElementProperties properties,
                         std::optional<QString> key = std::nullopt, std::optional<UIModel::Window> window = std::nullopt,
                         std::optional<UIModel::Application> application = std::nullopt);

    // "type", "selection", "properties", then "key", "window" and "application" when present.
    Json toJson() const;
    // Reads "selection" and "properties" (required) and the three optional keys; "type" is
    // not read.
    static SelectionContextData decode(const json::Decoder& decoder);

    bool operator==(const SelectionContextData&) const = default;
};

std::size_t hashValue(const SelectionContextData& data);
inline std::size_t qHash(const SelectionContextData& data, std::size_t seed = 0)
{
    return hashValue(data) ^ seed;
}

} // namespace vx
