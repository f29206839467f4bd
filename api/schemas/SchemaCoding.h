#pragma once

// Small pieces shared by the schema types: constant and string-enumeration members.

#include "platform/http/JSONCoding.h"

#include <QString>

#include <array>
#include <string_view>
#include <utility>

namespace vx::Components::Schemas::coding {

// A string member that must equal `constant`; any other string fails as data corrupted.
void decodeConstant(const http::ObjectDecoder& object, std::string_view key, std::string_view constant,
                    std::string_view enumName);

[[noreturn]] void invalidEnumValue(const http::Decoder& decoder, std::string_view enumName, const std::string& value);

// A string enumeration: the value's string must equal one case's raw value.
template <typename Enum, std::size_t N>
Enum decodeEnum(const http::Decoder& decoder, std::string_view enumName,
                const std::array<std::pair<Enum, std::string_view>, N>& cases)
{
    const std::string& value = decoder.rawString();
    for (const auto& [kind, raw] : cases) {
        if (raw == value)
            return kind;
    }
    invalidEnumValue(decoder, enumName, value);
}

template <typename Enum, std::size_t N>
std::string_view rawValue(Enum kind, const std::array<std::pair<Enum, std::string_view>, N>& cases)
{
    for (const auto& [candidate, raw] : cases) {
        if (candidate == kind)
            return raw;
    }
    return {};
}

} // namespace vx::Components::Schemas::coding
