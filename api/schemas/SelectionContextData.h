#pragma once

// The selection context travels in a data payload in the form the context module defines;
// this reads it through the server API's decoder, so a failure names its key path.
#include "context/SelectionContextData.h"
#include "core/json/JsonCoding.h"

namespace vx::json {

template <>
struct Coding<SelectionContextData> {
    static constexpr bool acceptsNull = false;
    static std::string_view typeName() { return "SelectionContextData"; }
    static SelectionContextData decode(const Decoder& decoder);
    static Json encode(const SelectionContextData& value) { return value.toJSON(); }
};

} // namespace vx::json
