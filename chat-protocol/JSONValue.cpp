#include "chat-protocol/JSONValue.h"

#include "chat-protocol/Hasher.h"
#include "chat-protocol/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vx {

namespace {

// A copy of `value` in the form this type holds, checked as it goes.
Json normalized(const Json& value, int depth, QStringList& path)
{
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
            throw DecodingError::dataCorrupted(path, QStringLiteral("the number is not finite"));
        return value;
    case Json::value_t::string:
        if (!JsonReader::isValidUtf8(value.get_ref<const std::string&>()))
            throw DecodingError::dataCorrupted(path, QStringLiteral("the text is not valid UTF-8"));
        return value;
    case Json::value_t::array: {
        if (depth >= JsonReader::maximumDepth)
            throw DecodingError::dataCorrupted(path, QStringLiteral("the value is nested too deeply"));
        Json result = Json::array();
        result.get_ref<Json::array_t&>().reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            path.append(QString::number(i));
            result.push_back(normalized(value[i], depth + 1, path));
            path.removeLast();
        }
        return result;
    }
    case Json::value_t::object: {
        if (depth >= JsonReader::maximumDepth)
            throw DecodingError::dataCorrupted(path, QStringLiteral("the value is nested too deeply"));
        Json result = Json::object();
        for (const auto& [key, member] : value.items()) {
            if (!JsonReader::isValidUtf8(key))
                throw DecodingError::dataCorrupted(path, QStringLiteral("a key is not valid UTF-8"));
            path.append(QString::fromUtf8(key.data(), qsizetype(key.size())));
            // Keys are unique in the source, so appending keeps its order without a lookup.
            result.get_ref<Json::object_t&>().emplace_back(key, normalized(member, depth + 1, path));
            path.removeLast();
        }
        return result;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    throw DecodingError::dataCorrupted(path, QStringLiteral("the value is not JSON"));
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
    hasher.add(int(value.type()));
    switch (value.type()) {
    case Json::value_t::null:
        break;
    case Json::value_t::boolean:
        hasher.add(value.get<bool>());
        break;
    case Json::value_t::number_integer:
        hasher.add(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        hasher.add(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        hasher.add(number == 0 ? 0.0 : number); // -0 equals 0
        break;
    }
    case Json::value_t::string:
        hasher.add(std::string_view(value.get_ref<const std::string&>()));
        break;
    case Json::value_t::array:
        hasher.add(value.size());
        for (const auto& element : value)
            hasher.combine(hashOf(element));
        break;
    case Json::value_t::object: {
        // A sum does not depend on the order of the members.
        std::size_t members = 0;
        for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
            Hasher entry;
            entry.add(std::string_view(key));
            entry.combine(hashOf(member));
            members += entry.result();
        }
        hasher.add(value.size());
        hasher.combine(members);
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return hasher.result();
}

} // namespace

JSONValue JSONValue::fromJson(const Json& value)
{
    JSONValue result;
    if (!value.is_null()) {
        QStringList path;
        result.value_ = std::make_shared<const Json>(normalized(value, 0, path));
    }
    return result;
}

const Json& JSONValue::json() const noexcept
{
    return value_ ? *value_ : nullJson();
}

JSONValue::Kind JSONValue::kind() const noexcept
{
    switch (json().type()) {
    case Json::value_t::boolean: return Kind::boolean;
    case Json::value_t::number_integer: return Kind::signedInteger;
    case Json::value_t::number_unsigned: return Kind::unsignedInteger;
    case Json::value_t::number_float: return Kind::fractional;
    case Json::value_t::string: return Kind::string;
    case Json::value_t::array: return Kind::array;
    case Json::value_t::object: return Kind::object;
    default: return Kind::null;
    }
}

bool operator==(const JSONValue& a, const JSONValue& b)
{
    return a.value_ == b.value_ || equal(a.json(), b.json());
}

std::size_t hashValue(const JSONValue& value)
{
    return hashOf(value.json());
}

} // namespace vx
