#pragma once

// The payload of the fuzzers' messages and chunks: any JSON object, refusing other values,
// so both the accepting and the refusing paths of the readers are reached.
#include "core/json/JsonCoding.h"
#include "core/json/JsonValue.h"

namespace vx::fuzz {

struct FuzzPayload {
    JsonValue value;

    static FuzzPayload decode(const json::Decoder& decoder)
    {
        decoder.object();
        return {JsonValue::decode(decoder)};
    }
    Json toJson() const { return value.toJson(); }
    friend bool operator==(const FuzzPayload&, const FuzzPayload&) = default;
    friend std::size_t hashValue(const FuzzPayload& payload) { return hashValue(payload.value); }
};

} // namespace vx::fuzz
