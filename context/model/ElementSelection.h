#pragma once

// The text selection in one element: one of four kinds, each a record of its own, written as
// one flat object with the kind's "type" beside its fields.

#include "core/json/Json.h"

#include <QString>

#include <cstddef>
#include <variant>

namespace vx::json {
class Decoder;
}

namespace vx::UIModel {

// A selection whose place in the element's value is known; location and length count UTF-16
// code units of the whole value.
struct ElementRangeSelection {
    QString text; // the element's whole value
    qint64 location = 0;
    qint64 length = 0;

    static QString type() { return QStringLiteral("range"); }
    // Decoding never reads "type".
    Json toJson() const;
    static ElementRangeSelection decode(const json::Decoder& decoder);

    bool operator==(const ElementRangeSelection&) const = default;
};

// A selected text whose place in the element's value is not known.
struct ElementSomeRangeSelection {
    QString text; // the selected text alone

    static QString type() { return QStringLiteral("someRange"); }
    Json toJson() const;
    static ElementSomeRangeSelection decode(const json::Decoder& decoder);

    bool operator==(const ElementSomeRangeSelection&) const = default;
};

// An insertion point inside the element's known value.
struct ElementPointSelection {
    QString text; // the element's whole value
    qint64 location = 0;

    static QString type() { return QStringLiteral("point"); }
    Json toJson() const;
    static ElementPointSelection decode(const json::Decoder& decoder);

    bool operator==(const ElementPointSelection&) const = default;
};

// An insertion point in an element whose value is not readable as text.
struct ElementSomePointSelection {
    qint64 location = 0;

    static QString type() { return QStringLiteral("somePoint"); }
    Json toJson() const;
    static ElementSomePointSelection decode(const json::Decoder& decoder);

    bool operator==(const ElementSomePointSelection&) const = default;
};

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
    Json toJson() const;
    // Reads "type" first and compares it, exactly, with the kinds in order.
    static ElementSelection decode(const json::Decoder& decoder);

    // Equal only when of the same kind with equal records.
    bool operator==(const ElementSelection&) const = default;

private:
    std::variant<ElementRangeSelection, ElementSomeRangeSelection, ElementPointSelection, ElementSomePointSelection> record_;
};

std::size_t hashValue(const ElementRangeSelection& selection);
std::size_t hashValue(const ElementSomeRangeSelection& selection);
std::size_t hashValue(const ElementPointSelection& selection);
std::size_t hashValue(const ElementSomePointSelection& selection);
std::size_t hashValue(const ElementSelection& selection);
inline std::size_t qHash(const ElementSelection& selection, std::size_t seed = 0)
{
    return hashValue(selection) ^ seed;
}

} // namespace vx::UIModel
