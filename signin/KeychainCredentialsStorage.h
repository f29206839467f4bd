#pragma once

#include "platform/keychain/Keychain.h"
#include "signin/CredentialsStorage.h"

#include <memory>

namespace vx {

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

    const std::shared_ptr<Keychain>& keychain() const { return keychain_; }

private:
    std::shared_ptr<Keychain> keychain_;
};

} // namespace vx
