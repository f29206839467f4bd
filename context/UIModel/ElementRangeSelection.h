#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>

namespace vx::UIModel {

// A selection whose place in the element's value is known; location and length count UTF-16
// code units of the whole value.
struct ElementRangeSelection {
    QString text; // the element's whole value
    qint64 location = 0;
    qint64 length = 0;

    // The kind's constant "type".
    static QString type() { return QStringLiteral("range"); }

    // One object with "type" beside the fields; decoding never reads "type".
    Json toJSON() const;
    static ElementRangeSelection fromJSON(const Json& value);

    bool operator==(const ElementRangeSelection&) const = default;
};

std::size_t hashValue(const ElementRangeSelection& selection);

} // namespace vx::UIModel
