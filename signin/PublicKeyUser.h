#pragma once

#include "core/json/Json.h"

#include <QByteArray>
#include <QString>

namespace vx {

// The user of passkey creation options: {"id" (bytes), "name"}.
struct PublicKeyUser {
    QByteArray id;
    QString name;

    // Read by itself, "id" is standard base64 text. Throws DecodingError.
    static PublicKeyUser fromJson(const Json& object);
};

} // namespace vx
