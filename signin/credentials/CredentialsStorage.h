#pragma once

#include "platform/keychain/Keychain.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>
#include <mutex>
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
    // Why the last call on this storage failed, when the storage can tell (else null).
    virtual std::exception_ptr lastFailure() const { return {}; }
};

// Credentials storage in the user's keyring: one item per key under the keychain's service.
// Without a usable keyring nothing can be stored (there is no other place).
class KeychainCredentialsStorage final : public CredentialsStorage {
public:
    explicit KeychainCredentialsStorage(std::shared_ptr<Keychain> keychain);

    // The keyring items of this application: the Secret Service, with the bundle identifier
    // as the service.
    static std::shared_ptr<KeychainCredentialsStorage> forApplication();

    std::optional<QByteArray> readEntry(const QString& key) override;
    bool writeEntry(const QByteArray& data, const QString& key) override;
    bool removeEntry(const QString& key) override;
    // The keyring's own error of the last call that failed; cleared by one that succeeds.
    std::exception_ptr lastFailure() const override;

    const std::shared_ptr<Keychain>& keychain() const { return keychain_; }

private:
    void noteFailure(std::exception_ptr failure);

    std::shared_ptr<Keychain> keychain_;
    mutable std::mutex mutex_;
    std::exception_ptr lastFailure_;
};

} // namespace vx
