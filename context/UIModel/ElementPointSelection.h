#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>

namespace vx::UIModel {

// An insertion point inside the element's known value.
struct ElementPointSelection {
    QString text; // the element's whole value
    qint64 location = 0;

    // The kind's constant "type".
    static QString type() { return QStringLiteral("point"); }

    // One object with "type" beside the fields; decoding never reads "type".
    Json toJSON() const;
    static ElementPointSelection fromJSON(const Json& value);

    bool operator==(const ElementPointSelection&) const = default;
};

std::size_t hashValue(const ElementPointSelection& selection);

} // namespace vx::UIModel
