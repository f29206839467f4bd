#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx {

// Base64url without "=" (RFC 4648 section 5): standard base64, "+" as "-", "/" as "_",
// every "=" removed.
QString encodeBase64URLSafe(const QByteArray& bytes);

// "=" appended to a multiple of four, "-" as "+" and "_" as "/", then strict base64: any
// character outside the alphabet, or misplaced padding, gives nothing.
std::optional<QByteArray> decodeBase64URLSafe(const QString& text);

} // namespace vx
