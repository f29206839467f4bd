#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>

namespace vx::UIModel {

// An insertion point in an element whose value is not readable as text.
struct ElementSomePointSelection {
    qint64 location = 0;

    // The kind's constant "type".
    static QString type() { return QStringLiteral("somePoint"); }

    // One object with "type" beside the fields; decoding never reads "type".
    Json toJSON() const;
    static ElementSomePointSelection fromJSON(const Json& value);

    bool operator==(const ElementSomePointSelection&) const = default;
};

std::size_t hashValue(const ElementSomePointSelection& selection);

} // namespace vx::UIModel
