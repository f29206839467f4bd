#pragma once

#include "core/runtime/Error.h"

#include <QString>

namespace vx::UIModel {

// Why a JSON value could not be read into an accessibility-model value. The key path names
// where reading stopped ("properties.isEnabled").
class DecodingError : public Error {
public:
    enum class Kind { keyNotFound, typeMismatch, unknownType };

    static DecodingError keyNotFound(const QString& keyPath);
    static DecodingError typeMismatch(const QString& keyPath, const QString& expected);
    // A selection whose "type" names none of its kinds.
    static DecodingError unknownType(const QString& type);

    Kind kind() const noexcept { return kind_; }
    const QString& keyPath() const noexcept { return keyPath_; }
    // The same failure seen from the object that holds `key`.
    DecodingError prefixed(const QString& key) const;

private:
    DecodingError(Kind kind, QString keyPath, QString detail);
    static QString describe(Kind kind, const QString& keyPath, const QString& detail);

    Kind kind_;
    QString keyPath_;
    QString detail_;
};

} // namespace vx::UIModel
