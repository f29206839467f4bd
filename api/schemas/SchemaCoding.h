#pragma once

// Small pieces shared by the schema types: constant and string-enumeration members, and the
// member-wise reading, writing and hashing of object schemas.

#include "core/json/Composite.h"
#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

#include <QString>

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx::Components::Schemas::coding {

// A string member that must equal `constant`; any other string fails as data corrupted.
void decodeConstant(const json::ObjectDecoder& object, std::string_view key, std::string_view constant,
                    std::string_view enumName);

[[noreturn]] void invalidEnumValue(const json::Decoder& decoder, std::string_view enumName, const std::string& value);

// A string enumeration: the value's string must equal one case's raw value.
template <typename Enum, std::size_t N>
Enum decodeEnum(const json::Decoder& decoder, std::string_view enumName,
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

// A required string-enumeration member of an object.
template <typename Enum, std::size_t N>
Enum requiredEnum(const json::ObjectDecoder& object, std::string_view key, std::string_view enumName,
                  const std::array<std::pair<Enum, std::string_view>, N>& cases)
{
    const Json* value = object.find(key);
    if (!value)
        object.keyNotFound(key);
    const json::Decoder::Link link{object.decoder().link(), key, 0, false};
    const json::Decoder decoder(*value, &link);
    if (value->is_null())
        decoder.valueNotFound(enumName);
    return decodeEnum(decoder, enumName, cases);
}

// One member of an object schema: its key and the field that holds it. A std::optional field
// is optional on the wire (a missing key or null gives nothing, and nothing is written when
// empty); any other field is required.
template <typename Schema, typename Field>
struct Member {
    std::string_view key;
    Field Schema::*field;
};

template <typename Schema, typename Field>
constexpr Member<Schema, Field> member(std::string_view key, Field Schema::*field)
{
    return {key, field};
}

template <typename T>
struct IsOptional : std::false_type {
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
};

// Reads the members in order into a default-made value; the first failure ends decoding.
template <typename Schema, typename... Fields>
Schema decodeMembers(const json::Decoder& decoder, const std::tuple<Member<Schema, Fields>...>& members)
{
    const json::ObjectDecoder object = decoder.object();
    Schema value;
    const auto read = [&]<typename Field>(const Member<Schema, Field>& member) {
        if constexpr (IsOptional<Field>::value)
            value.*member.field = object.optional<typename Field::value_type>(member.key);
        else
            value.*member.field = object.required<Field>(member.key);
    };
    std::apply([&](const auto&... each) { (read(each), ...); }, members);
    return value;
}

// Writes the members in order, which is the order of the object's keys.
template <typename Schema, typename... Fields>
Json encodeMembers(const Schema& value, const std::tuple<Member<Schema, Fields>...>& members)
{
    Json json = Json::object();
    std::apply([&](const auto&... each) { (json::encodeMember(json, each.key, value.*each.field), ...); }, members);
    return json;
}

// The hash of the values, fed in order.
template <typename... Values>
std::size_t hashValues(const Values&... values)
{
    Hasher hasher;
    (hasher.combine(values), ...);
    return hasher.finalize();
}

template <typename Schema, typename... Fields>
std::size_t hashMembers(const Schema& value, const std::tuple<Member<Schema, Fields>...>& members)
{
    return std::apply([&](const auto&... each) { return hashValues(value.*each.field...); }, members);
}

// An all-of schema: both members read the same object, the first failure ending decoding,
// and write into one object.
template <typename Schema>
Schema decodeAllOf(const json::Decoder& decoder)
{
    auto envelope = decltype(Schema::envelope)::decode(decoder);
    auto payload = decltype(Schema::payload)::decode(decoder);
    return Schema{std::move(envelope), std::move(payload)};
}

template <typename Schema>
Json encodeAllOf(const Schema& value)
{
    Json json = value.envelope.toJson();
    json::mergeObject(json, value.payload.toJson());
    return json;
}

// An any-of schema, its members in `fields`: each is tried on the whole object, and at least
// one must decode; those that did write into one object.
template <typename Schema, typename... Members>
Schema decodeAnyOf(const json::Decoder& decoder, std::optional<Members> Schema::*... fields)
{
    std::vector<std::exception_ptr> errors;
    Schema value;
    ((value.*fields = json::decodeAnyOfMember<Members>(decoder, errors)), ...);
    if (!(bool(value.*fields) || ...))
        json::detail::throwNoAnyOfMember(decoder.codingPath(), std::move(errors));
    return value;
}

template <typename Schema, typename... Members>
Json encodeAnyOf(const Schema& value, std::optional<Members> Schema::*... fields)
{
    Json json = Json::object();
    const auto write = [&json](const auto& member) {
        if (member)
            json::mergeObject(json, member->toJson());
    };
    (write(value.*fields), ...);
    return json;
}

} // namespace vx::Components::Schemas::coding
