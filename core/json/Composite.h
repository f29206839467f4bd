#pragma once

// Coding of composite schemas: one-of by a discriminator key, and the members of an any-of.
// All members of a composite read from and write into the same JSON object.

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vx::json {

namespace composite_detail {

template <typename Variant, std::size_t... I>
Variant decodeAlternative(std::size_t index, const Decoder& decoder, std::index_sequence<I...>)
{
    using Make = Variant (*)(const Decoder&);
    static constexpr Make table[] = {[](const Decoder& d) {
        return Variant(std::in_place_index<I>, Coding<std::variant_alternative_t<I, Variant>>::decode(d));
    }...};
    return table[index](decoder);
}

} // namespace composite_detail

// Reads `key` as text and compares it with the mapping values in order; the first equal one
// selects its alternative, decoded from the whole object (the discriminator included). A
// failure of the selected alternative is the one-of's error; no other is tried. A value
// that names no alternative fails with DecodingError::unknownDiscriminator.
template <typename Variant, std::size_t N>
Variant decodeOneOf(const Decoder& decoder, std::string_view key, const std::array<std::string_view, N>& mapping)
{
    static_assert(std::variant_size_v<Variant> == N, "one mapping value per alternative");
    const std::string& value = decoder.object().requiredRawString(key);
    for (std::size_t i = 0; i < N; ++i) {
        if (mapping[i] == value)
            return composite_detail::decodeAlternative<Variant>(i, decoder, std::make_index_sequence<N>());
    }
    detail::throwUnknownDiscriminator(decoder.codingPath(), key, value);
}

// Writes only the selected alternative; it carries its own discriminator.
template <typename... Alternatives>
Json encodeOneOf(const std::variant<Alternatives...>& value)
{
    return std::visit(
        [](const auto& alternative) { return Coding<std::decay_t<decltype(alternative)>>::encode(alternative); }, value);
}

// Hashes the case's tag, then its payload.
template <typename... Alternatives>
void combineOneOf(Hasher& hasher, const std::variant<Alternatives...>& value)
{
    hasher.combine(value.index());
    std::visit([&](const auto& alternative) { hasher.combine(alternative); }, value);
}

// One member of an any-of, tried on the whole value: JSON null gives nothing without an
// error; a failure gives nothing and its error is collected, in trial order.
template <typename T>
std::optional<T> decodeAnyOfMember(const Decoder& decoder, std::vector<std::exception_ptr>& errors)
{
    if (decoder.isNull())
        return std::nullopt;
    try {
        return Coding<T>::decode(decoder);
    } catch (...) {
        detail::rethrowUnlessError(std::current_exception());
        errors.push_back(std::current_exception());
        return std::nullopt;
    }
}

} // namespace vx::json
