#pragma once

#include "context/xml/XmlModel.h"
#include "context/model/UIModel.h"
#include "core/json/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace vx {

namespace json {
class Decoder;
}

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
    xml::Element xmlElement() const;

    Json toJson() const;
    static WindowSnapshot decode(const json::Decoder& decoder);

    bool operator==(const WindowSnapshot& other) const;
};

} // namespace vx
