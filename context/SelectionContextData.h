#pragma once

#include "context/UIModel/Application.h"
#include "context/UIModel/ElementProperties.h"
#include "context/UIModel/ElementSelection.h"
#include "context/UIModel/Window.h"
#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace vx {

// The selection context as it travels to the server in a data part of the user's message.
struct SelectionContextData {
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
    Json toJSON() const;
    // Reads "selection" and "properties" (required) and the three optional keys; "type" is
    // not read. Throws UIModel::DecodingError.
    static SelectionContextData fromJSON(const Json& value);

    bool operator==(const SelectionContextData&) const = default;
};

std::size_t hashValue(const SelectionContextData& data);
inline std::size_t qHash(const SelectionContextData& data, std::size_t seed = 0) { return hashValue(data) ^ seed; }

} // namespace vx
