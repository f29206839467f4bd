#pragma once

#include "core/runtime/Error.h"

#include <QString>
#include <QStringList>

namespace vx {

// Why a JSON value could not be read into a type of the chat model. The coding path names the
// key (and the keys above it) where reading stopped, e.g. "providerMetadata.openai".
class DecodingError : public Error {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    static DecodingError keyNotFound(QStringList codingPath);
    static DecodingError valueNotFound(QStringList codingPath, const QString& expected);
    static DecodingError typeMismatch(QStringList codingPath, const QString& expected, const QString& found);
    static DecodingError dataCorrupted(QStringList codingPath, const QString& reason);

    Kind kind() const noexcept { return kind_; }
    const QStringList& codingPath() const noexcept { return codingPath_; }

    // The same failure seen from the object that holds `key`.
    DecodingError prefixed(const QString& key) const;

protected:
    DecodingError(Kind kind, QStringList codingPath, QString expected, QString found, QString description);

private:
    static QString describe(Kind kind, const QStringList& codingPath, const QString& expected, const QString& found);

    Kind kind_;
    QStringList codingPath_;
    QString expected_;
    QString found_; // for dataCorrupted: the reason
};

} // namespace vx
