#pragma once

#include <QString>

#include <optional>

namespace vx {

// How a passwordless sign-in delivers its code or link; the raw text is the wire value.
enum class PasswordlessType { code, webLink, iOSLink, androidLink };

QString rawValue(PasswordlessType type);
// Exact comparison; any other text gives nothing.
std::optional<PasswordlessType> passwordlessTypeFromRawValue(const QString& text);

} // namespace vx
