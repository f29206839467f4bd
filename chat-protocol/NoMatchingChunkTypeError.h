#pragma once

#include "chat-protocol/DecodingError.h"

#include <QString>

namespace vx {

// A chunk whose "type" names no chunk kind.
class NoMatchingChunkTypeError : public DecodingError {
public:
    explicit NoMatchingChunkTypeError(const QString& type)
        : DecodingError(Kind::dataCorrupted, {QStringLiteral("type")}, {}, {},
                        QStringLiteral("No matching type found for polymorphic type identifier \"%1\".").arg(type))
        , type_(type)
    {
    }

    const QString& type() const noexcept { return type_; }

private:
    QString type_;
};

} // namespace vx
