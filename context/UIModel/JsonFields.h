#pragma once

#include "context/UIModel/DecodingError.h"
#include "core/json/Json.h"

#include <QString>

#include <optional>
#include <string>

// Reading and writing the members of the accessibility model's JSON objects. A missing or
// null optional member is absent; a required one that is missing, null or of another kind
// fails with a DecodingError naming it.
namespace vx::UIModel::JsonFields {

std::string utf8(const QString& text);

const Json& object(const Json& value);

QString requiredString(const Json& object, const char* key);
std::optional<QString> optionalString(const Json& object, const char* key);
qint64 requiredInteger(const Json& object, const char* key);
double requiredNumber(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);

// A nested value read by T::fromJSON, with the key in front of any error's path.
template <typename T>
T required(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw DecodingError::keyNotFound(QString::fromUtf8(key));
    try {
        return T::fromJSON(*it);
    } catch (const DecodingError& error) {
        throw error.prefixed(QString::fromUtf8(key));
    }
}

template <typename T>
std::optional<T> optional(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    try {
        return T::fromJSON(*it);
    } catch (const DecodingError& error) {
        throw error.prefixed(QString::fromUtf8(key));
    }
}

} // namespace vx::UIModel::JsonFields
