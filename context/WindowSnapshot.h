#pragma once

#include "context/OCXMLElement.h"
#include "context/UIModel/Element.h"
#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace vx {

// One visible window as the language model is told of it.
struct WindowSnapshot {
    QString key;
    std::optional<QString> appName;
    std::optional<QString> bundleId;
    std::optional<QString> documentUri;
    std::optional<QString> title;
    // The window's root elements with their subtrees; only when contents were asked for.
    std::optional<QList<UIModel::Element>> elements;

    // The "window" element: the key as "id" and the texts as attributes (empty ones left
    // out), the root elements ordered by key inside.
    OCXMLElement xmlElement() const;

    Json toJSON() const;
    static WindowSnapshot fromJSON(const Json& value);

    bool operator==(const WindowSnapshot& other) const;
};

} // namespace vx
