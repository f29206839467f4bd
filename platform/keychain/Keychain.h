#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx {

// The user's keyring as a byte store: one secret item per key under the service name the
// store was made with. Calls are synchronous and may come from any thread.
//
// Backend failures (no keyring running, a locked or refused collection, a broken bus)
// throw KeychainError; a key without an item is not a failure.
class Keychain {
public:
    virtual ~Keychain() = default;

    virtual QString service() const = 0;

    // The data of the item under `key`, or nothing when there is no such item.
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    // Adds the item, or replaces the data of the one already stored under `key`.
    virtual void write(const QByteArray& data, const QString& key) = 0;
    // Deletes the item; false when there was none.
    virtual bool remove(const QString& key) = 0;
};

} // namespace vx
