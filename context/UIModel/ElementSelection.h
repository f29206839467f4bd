#pragma once

#include "context/UIModel/ElementPointSelection.h"
#include "context/UIModel/ElementRangeSelection.h"
#include "context/UIModel/ElementSomePointSelection.h"
#include "context/UIModel/ElementSomeRangeSelection.h"
#include "core/json/Json.h"

#include <cstddef>
#include <variant>

namespace vx::UIModel {

// The text selection in one element: one of four kinds, each a record of its own.
class ElementSelection {
public:
    enum class Kind { range, someRange, point, somePoint };

    ElementSelection(ElementRangeSelection selection) : record_(std::move(selection)) {}
    ElementSelection(ElementSomeRangeSelection selection) : record_(std::move(selection)) {}
    ElementSelection(ElementPointSelection selection) : record_(std::move(selection)) {}
    ElementSelection(ElementSomePointSelection selection) : record_(std::move(selection)) {}

    Kind kind() const { return Kind(record_.index()); }
    // The record of the kind, or nullptr for another kind.
    template <typename Record>
    const Record* as() const
    {
        return std::get_if<Record>(&record_);
    }

    // The chosen record's object, "type" included.
    Json toJSON() const;
    // Reads "type" first and compares it, exactly, with the kinds in order.
    static ElementSelection fromJSON(const Json& value);

    // Equal only when of the same kind with equal records.
    bool operator==(const ElementSelection&) const = default;

private:
    std::variant<ElementRangeSelection, ElementSomeRangeSelection, ElementPointSelection, ElementSomePointSelection>
        record_;
};

std::size_t hashValue(const ElementSelection& selection);
inline std::size_t qHash(const ElementSelection& selection, std::size_t seed = 0)
{
    return hashValue(selection) ^ seed;
}

} // namespace vx::UIModel
