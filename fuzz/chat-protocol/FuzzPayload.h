#pragma once

// The payload of the fuzzers' messages and chunks: any JSON object, refusing other values,
// so both the accepting and the refusing paths of the readers are reached.
#include "chat-protocol/DecodingError.h"
#include "chat-protocol/JSONValue.h"
#include "chat-protocol/JsonReader.h"

namespace vx::fuzz {

struct FuzzPayload {
    JSONValue value;

    static FuzzPayload fromJson(const Json& json)
    {
        if (!json.is_object())
            throw DecodingError::typeMismatch({}, QStringLiteral("an object"), JsonReader::kindName(json));
        return {JSONValue::fromJson(json)};
    }
    Json toJson() const { return value.toJson(); }
    friend bool operator==(const FuzzPayload&, const FuzzPayload&) = default;
    friend std::size_t hashValue(const FuzzPayload& payload) { return hashValue(payload.value); }
};

} // namespace vx::fuzz
