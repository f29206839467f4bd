#pragma once

#include "core/runtime/Error.h"

#include <QString>

namespace vx {

// A JSON record of the sign-in client could not be read: a required key is missing or null,
// a value has the wrong kind, or its content is not understood.
class DecodingError : public Error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, QString key, QString description);

    static DecodingError keyNotFound(const QString& key);
    static DecodingError valueNotFound(const QString& key, const QString& expected);
    static DecodingError typeMismatch(const QString& key, const QString& expected);
    static DecodingError dataCorrupted(const QString& key, const QString& description);

    Kind kind() const noexcept { return kind_; }
    // The key where reading failed (empty for the whole value).
    const QString& key() const noexcept { return key_; }
    // The description alone, without the key.
    const QString& debugDescription() const noexcept { return debugDescription_; }

private:
    Kind kind_;
    QString key_;
    QString debugDescription_;
};

} // namespace vx
