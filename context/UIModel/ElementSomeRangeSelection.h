#pragma once

#include "core/json/Json.h"

#include <QString>

#include <cstddef>

namespace vx::UIModel {

// A selected text whose place in the element's value is not known.
struct ElementSomeRangeSelection {
    QString text; // the selected text alone

    // The kind's constant "type".
    static QString type() { return QStringLiteral("someRange"); }

    // One object with "type" beside the fields; decoding never reads "type".
    Json toJSON() const;
    static ElementSomeRangeSelection fromJSON(const Json& value);

    bool operator==(const ElementSomeRangeSelection&) const = default;
};

std::size_t hashValue(const ElementSomeRangeSelection& selection);

} // namespace vx::UIModel
