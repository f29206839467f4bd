#include "core/json/JsonValue.h"

#include "core/json/Hasher.h"
#include "core/json/JsonCoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vx {

namespace {

// A copy of the decoder's value in the form this type holds, checked as it goes.
Json normalized(const json::Decoder& at, int depth)
{
    const Json& value = at.json();
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
        return value;
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return Json(std::int64_t(number));
        return value;
    }
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>()))
            at.invalidValue(QStringLiteral("the number is not finite."));
        return value;
    case Json::value_t::string:
        if (!json::isValidUtf8(value.get_ref<const std::string&>()))
            at.invalidValue(QStringLiteral("the text is not valid UTF-8."));
        return value;
    case Json::value_t::array: {
        if (depth >= json::defaultMaxDepth)
            at.invalidValue(QStringLiteral("the value is nested too deeply."));
        Json result = Json::array();
        result.get_ref<Json::array_t&>().reserve(value.size());
        at.forEachElement([&](const json::Decoder& element) { result.push_back(normalized(element, depth + 1)); });
        return result;
    }
    case Json::value_t::object: {
        if (depth >= json::defaultMaxDepth)
            at.invalidValue(QStringLiteral("the value is nested too deeply."));
        Json result = Json::object();
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            if (!json::isValidUtf8(key))
                at.invalidValue(QStringLiteral("a key is not valid UTF-8."));
            const json::Decoder::Link link{at.link(), key, 0, false};
            // Keys are unique in the source, so appending keeps its order without a lookup.
            result.get_ref<Json::object_t&>().emplace_back(key, normalized(json::Decoder(member, &link), depth + 1));
        }
        return result;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    at.invalidValue(QStringLiteral("the value is not JSON."));
}

const Json& nullJson()
{
    static const Json null;
    return null;
}

using Member = const Json::object_t::value_type*;

std::vector<Member> sortedMembers(const Json& object)
{
    std::vector<Member> members;
    members.reserve(object.size());
    for (const auto& member : object.get_ref<const Json::object_t&>())
        members.push_back(&member);
    std::sort(members.begin(), members.end(), [](Member a, Member b) { return a->first < b->first; });
    return members;
}

bool equal(const Json& a, const Json& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::array: {
        const auto& left = a.get_ref<const Json::array_t&>();
        const auto& right = b.get_ref<const Json::array_t&>();
        return std::equal(left.begin(), left.end(), right.begin(), right.end(), equal);
    }
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        // Small objects: look each key up; larger ones: compare in key order.
        if (a.size() <= 8) {
            for (const auto& [key, value] : a.get_ref<const Json::object_t&>()) {
                const auto it = b.find(key);
                if (it == b.end() || !equal(value, *it))
                    return false;
            }
            return true;
        }
        const auto left = sortedMembers(a);
        const auto right = sortedMembers(b);
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (left[i]->first != right[i]->first || !equal(left[i]->second, right[i]->second))
                return false;
        }
        return true;
    }
    case Json::value_t::number_float:
        return a.get<double>() == b.get<double>();
    default:
        return a == b; // same kind: nlohmann compares null, Booleans, integers and strings by value
    }
}

std::size_t hashOf(const Json& value)
{
    Hasher hasher;
    hasher.combine(int(value.type()));
    switch (value.type()) {
    case Json::value_t::null:
        break;
    case Json::value_t::boolean:
        hasher.combine(value.get<bool>());
        break;
    case Json::value_t::number_integer:
        hasher.combine(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        hasher.combine(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        hasher.combine(number == 0 ? 0.0 : number); // -0 equals 0
        break;
    }
    case Json::value_t::string:
        hasher.combine(std::string_view(value.get_ref<const std::string&>()));
        break;
    case Json::value_t::array:
        hasher.combine(value.size());
        for (const auto& element : value)
            hasher.combine(hashOf(element));
        break;
    case Json::value_t::object: {
        // A sum does not depend on the order of the members.
        std::size_t members = 0;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            Hasher entry;
            entry.combine(std::string_view(key));
            entry.combine(hashOf(member));
            members += entry.finalize();
        }
        hasher.combine(value.size());
        hasher.combine(members);
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return hasher.finalize();
}

} // namespace

JsonValue JsonValue::decode(const json::Decoder& decoder)
{
    JsonValue result;
    if (!decoder.isNull())
        result.value_ = std::make_shared<const Json>(normalized(decoder, 0));
    return result;
}

const Json& JsonValue::json() const noexcept
{
    return value_ ? *value_ : nullJson();
}

JsonValue::Kind JsonValue::kind() const noexcept
{
    switch (json().type()) {
    case Json::value_t::boolean:
        return Kind::boolean;
    case Json::value_t::number_integer:
        return Kind::signedInteger;
    case Json::value_t::number_unsigned:
        return Kind::unsignedInteger;
    case Json::value_t::number_float:
        return Kind::fractional;
    case Json::value_t::string:
        return Kind::string;
    case Json::value_t::array:
        return Kind::array;
    case Json::value_t::object:
        return Kind::object;
    default:
        return Kind::null;
    }
}

bool operator==(const JsonValue& a, const JsonValue& b)
{
    return a.value_ == b.value_ || equal(a.json(), b.json());
}

std::size_t hashValue(const JsonValue& value)
{
    return hashOf(value.json());
}

} // namespace vx
