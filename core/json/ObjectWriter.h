#pragma once

#include "core/json/JsonCoding.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vx::json {

// Builds one JSON object with its keys in the order they are added, without looking keys up.
// Absent optional fields are left out, never written as null. Values are written by their
// Coding, except raw-valued enums (their raw string, through a `rawValue` found by
// argument-dependent lookup) and anything with a `view()` of text.
class ObjectWriter {
public:
    ObjectWriter() : object_(Json::object()) {}

    template <typename T>
    ObjectWriter& add(std::string_view key, const T& value)
    {
        object_.get_ref<Json::object_t&>().emplace_back(std::string(key), toJson(value));
        return *this;
    }

    template <typename T>
    ObjectWriter& addIfPresent(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            add(key, *value);
        return *this;
    }

    Json take() { return std::move(object_); }

    static std::string string(QStringView text)
    {
        const QByteArray utf8 = text.toUtf8();
        return std::string(utf8.constData(), std::size_t(utf8.size()));
    }

    template <typename T>
    static Json toJson(const T& value)
    {
        if constexpr (std::is_same_v<T, Json>)
            return value;
        else if constexpr (std::is_same_v<T, bool>)
            return Json(value);
        else if constexpr (std::is_enum_v<T>)
            return toJson(rawValue(value));
        else if constexpr (std::is_same_v<T, QLatin1StringView>)
            return Json(std::string(value.data(), std::size_t(value.size())));
        else if constexpr (std::is_convertible_v<const T&, QStringView>)
            return Json(string(QStringView(value)));
        else if constexpr (requires { value.view(); })
            return Json(string(value.view()));
        else
            return Coding<T>::encode(value);
    }

private:
    Json object_;
};

} // namespace vx::json
