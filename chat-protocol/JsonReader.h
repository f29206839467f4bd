#pragma once

#include "chat-protocol/DecodingError.h"
#include "core/json/Json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>

namespace vx {

// Reads the members of one JSON object into the chat model's fields. Absent and null optional
// members both give nothing; a required member that is absent, null or of the wrong kind fails
// with a DecodingError that names it. Text must be valid UTF-8.
class JsonReader {
public:
    // Nesting deeper than this is refused before any reader recurses into it.
    static constexpr int maximumDepth = 512;

    // Opens `value` as an object; anything else fails as a type mismatch.
    explicit JsonReader(const Json& value);

    const Json& object() const noexcept { return object_; }

    // The member under `key`, null included, or nullptr when there is none.
    const Json* find(std::string_view key) const;
    // The member under `key`, null included; fails when there is none.
    const Json& present(std::string_view key) const;

    QString requiredString(std::string_view key) const;
    std::optional<QString> optionalString(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;

    // A raw-valued enum stored as its raw string.
    template <typename Enum>
    std::optional<Enum> optionalRawValue(std::string_view key, std::optional<Enum> (*fromRawValue)(QStringView)) const
    {
        const auto raw = optionalString(key);
        if (!raw)
            return std::nullopt;
        return checkedRawValue(key, *raw, fromRawValue(*raw));
    }
    template <typename Enum>
    Enum requiredRawValue(std::string_view key, std::optional<Enum> (*fromRawValue)(QStringView)) const
    {
        const auto raw = requiredString(key);
        return *checkedRawValue(key, raw, fromRawValue(raw));
    }

    // A member read by T::fromJson (our value types and the payloads). A DecodingError from
    // inside is reported with this member's key in front of its path.
    template <typename T>
    T required(std::string_view key) const
    {
        const Json& value = present(key);
        if (value.is_null())
            throw DecodingError::valueNotFound({keyText(key)}, QStringLiteral("a value"));
        return nested<T>(key, value);
    }
    template <typename T>
    std::optional<T> optional(std::string_view key) const
    {
        const Json* value = find(key);
        if (!value || value->is_null())
            return std::nullopt;
        return nested<T>(key, *value);
    }
    // Any JSON value, null included, read by T::fromJson; the member must be there.
    template <typename T>
    T requiredAllowingNull(std::string_view key) const
    {
        return nested<T>(key, present(key));
    }

    // A JSON string as text: fails on other kinds and on invalid UTF-8.
    static QString string(const Json& value, const QStringList& codingPath = {});
    static bool isValidUtf8(std::string_view bytes) noexcept;
    // "a string", "an array", "null", ... for error texts.
    static QString kindName(const Json& value);

private:
    static QString keyText(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

    template <typename T>
    static T nested(std::string_view key, const Json& value)
    {
        try {
            return T::fromJson(value);
        } catch (const DecodingError& error) {
            throw error.prefixed(keyText(key));
        }
    }

    template <typename Enum>
    static std::optional<Enum> checkedRawValue(std::string_view key, const QString& raw, std::optional<Enum> value)
    {
        if (!value)
            throw DecodingError::dataCorrupted({keyText(key)}, QStringLiteral("unknown raw value \"%1\"").arg(raw));
        return value;
    }

    const Json& object_;
};

} // namespace vx
