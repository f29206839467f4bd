#pragma once

#include "context/UIModel/Application.h"
#include "context/UIModel/ElementProperties.h"
#include "context/UIModel/ElementSelection.h"
#include "context/UIModel/Window.h"
#include "platform/Json.h"
#include "platform/http/JSONCoding.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace vx {

// What travels to the server of the selection captured when the chat opened: one JSON object
// with "type" (always "data-selectionContext", never read), "selection", "properties" and,
// when known, the element's "key", "window" and "application".
struct SelectionContextData {
    static constexpr std::string_view schemaName = "SelectionContextData";
    static constexpr std::string_view typeValue = "data-selectionContext";
    struct CodingKeys {
        static constexpr std::string_view type = "type";
        static constexpr std::string_view selection = "selection";
        static constexpr std::string_view properties = "properties";
        static constexpr std::string_view key = "key";
        static constexpr std::string_view window = "window";
        static constexpr std::string_view application = "application";
    };

    SelectionContextData(UIModel::ElementSelection selection, UIModel::ElementProperties properties,
                         std::optional<QString> key = std::nullopt, std::optional<UIModel::Window> window = std::nullopt,
                         std::optional<UIModel::Application> application = std::nullopt);

    QString type() const { return QStringLiteral("data-selectionContext"); }
    UIModel::ElementSelection selection;
    UIModel::ElementProperties properties;
    std::optional<QString> key;
    std::optional<UIModel::Window> window;
    std::optional<UIModel::Application> application;

    static SelectionContextData decode(const http::Decoder& decoder);
    static SelectionContextData fromJSON(const Json& json) { return http::decodeJSON<SelectionContextData>(json); }
    Json toJSON() const;

    friend bool operator==(const SelectionContextData&, const SelectionContextData&) = default;
    friend std::size_t hashValue(const SelectionContextData& value);
};

} // namespace vx
