#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// Readers of the identity provider's JSON objects; failures throw DecodingError.
namespace vx::json_fields {

// The object itself; any other value is a type mismatch.
const Json& object(const Json& value, const QString& what = {});
// A required text: missing, null and other kinds fail.
QString requiredText(const Json& object, const std::string& key);
// An optional text: absent or null give none; another kind fails.
std::optional<QString> optionalText(const Json& object, const std::string& key);
// A required nested object.
const Json& requiredObject(const Json& object, const std::string& key);

// The value of a key, or null when absent.
const Json& valueOf(const Json& object, const std::string& key);
// The text of a value, or nothing when it is not text.
std::optional<QString> textOf(const Json& value);

// The body parsed as JSON; nothing when it does not parse.
std::optional<Json> parse(const QByteArray& body);

// Writes an optional text: absent, the key is left out.
void putOptionalText(Json& object, const std::string& key, const std::optional<QString>& value);

} // namespace vx::json_fields
