#include "core/json/ValueContainer.h"

#include "core/json/Hasher.h"

#include <bit>
#include <cstdint>

namespace vx::json {
namespace {

bool isInteger(const Json& value)
{
    return value.is_number_integer(); // signed or unsigned
}

bool numbersEqual(const Json& a, const Json& b)
{
    if (isInteger(a) && isInteger(b)) {
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            if (a.is_number_unsigned() && b.is_number_unsigned())
                return a.get<std::uint64_t>() == b.get<std::uint64_t>();
            const Json& signedOne = a.is_number_unsigned() ? b : a;
            const Json& unsignedOne = a.is_number_unsigned() ? a : b;
            const std::int64_t s = signedOne.get<std::int64_t>();
            return s >= 0 && std::uint64_t(s) == unsignedOne.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    return a.get<double>() == b.get<double>();
}

} // namespace

bool equals(const Json& a, const Json& b)
{
    if (a.is_number() && b.is_number())
        return numbersEqual(a, b);
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equals(a[i], b[i]))
                return false;
        }
        return true;
    }
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !equals(value, *other))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

std::size_t hash(const Json& value)
{
    Hasher hasher;
    switch (value.type()) {
    case Json::value_t::null:
        hasher.combine(0);
        break;
    case Json::value_t::boolean:
        hasher.combine(1);
        hasher.combine(value.get<bool>());
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Equal numbers are equal as doubles, so hash them as doubles.
        hasher.combine(2);
        hasher.combine(value.get<double>());
        break;
    case Json::value_t::string:
        hasher.combine(3);
        hasher.combine(std::hash<std::string>()(value.get_ref<const std::string&>()));
        break;
    case Json::value_t::array:
        hasher.combine(4);
        hasher.combine(value.size());
        for (const Json& element : value)
            hasher.combine(hash(element));
        break;
    case Json::value_t::object: {
        // Independent of key order.
        std::uint64_t sum = 0;
        for (const auto& [key, member] : value.items()) {
            Hasher pair;
            pair.combine(std::hash<std::string>()(key));
            pair.combine(hash(member));
            sum += pair.finalize();
        }
        hasher.combine(5);
        hasher.combine(value.size());
        hasher.combine(sum);
        break;
    }
    default:
        hasher.combine(6);
    }
    return hasher.finalize();
}

ObjectContainer::ObjectContainer(Json value) : value_(value.is_object() ? std::move(value) : Json::object()) {}

} // namespace vx::json
