#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx {

// A byte store addressed by text keys, behind the credentials manager and the sign-in state.
// Failures are answered as values and never thrown; calls may come from any thread.
class CredentialsStorage {
public:
    virtual ~CredentialsStorage() = default;

    // The stored bytes; nothing when there is no entry or it cannot be read.
    virtual std::optional<QByteArray> readEntry(const QString& key) = 0;
    // Adds or replaces the entry; whether that succeeded.
    virtual bool writeEntry(const QByteArray& data, const QString& key) = 0;
    // Whether an entry was removed (false for a key without one).
    virtual bool removeEntry(const QString& key) = 0;
};

} // namespace vx
