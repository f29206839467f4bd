#pragma once

#include "signin/dpop/DPoPKeys.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

class Keychain;

// Where the device's DPoP key lives, one key per keychain identifier. Every failure is a
// DPoPError.
class DPoPKeyStore {
public:
    virtual ~DPoPKeyStore() = default;

    // Whether a stored key can be loaded.
    virtual bool hasPrivateKey() const = 0;
    // The stored key, or a new one, made and stored first.
    virtual DPoPPrivateKey privateKey() const = 0;
    // Deletes the stored key; a missing key is no error.
    virtual void clear() const = 0;
};

// The statuses of the stores' keyring calls.
namespace key_item_status {
inline constexpr int success = 0;
inline constexpr int itemNotFound = -25300;
inline constexpr int duplicateItem = -25299;
inline constexpr int keyringUnavailable = -25291;
} // namespace key_item_status

// The keyring account of the key, under the keychain identifier as service.
inline constexpr char dpopKeyAccount[] = "com.pelorin.sdk.dpop.privateKey";

// A software P-256 key, kept in the keyring in its 97-byte X9.63 form and nowhere else.
class KeychainKeyStore final : public DPoPKeyStore {
public:
    // The keyring calls, replaceable by tests. Each answers a status (key_item_status).
    struct Calls {
        std::function<int(const QByteArray& x963)> store;             // adds; never replaces
        std::function<int(std::optional<QByteArray>& item)> retrieve; // fills `item` on success
        std::function<int()> remove;
        std::function<DPoPPrivateKey()> newPrivateKey;
    };

    // The calls on `keychain` under the account dpopKeyAccount: adding over an item answers
    // duplicateItem, a keyring failure keyringUnavailable. Keys are made with OpenSSL.
    static Calls keyringCalls(std::shared_ptr<Keychain> keychain);

    // The Secret Service with the identifier as service.
    explicit KeychainKeyStore(QString keychainTag);
    KeychainKeyStore(QString keychainTag, Calls calls);

    const QString& keychainTag() const { return keychainTag_; }

    bool hasPrivateKey() const override;
    DPoPPrivateKey privateKey() const override;
    void clear() const override;

private:
    std::optional<DPoPPrivateKey> load() const;

    QString keychainTag_;
    Calls calls_;
};

// A key bound to a hardware enclave. Linux offers none, so the default calls fail to make or
// recreate a key and store nothing: a software key would claim a binding it lacks.
class SecureEnclaveKeyStore final : public DPoPKeyStore {
public:
    struct Calls {
        std::function<int(const QByteArray& representation)> store;
        std::function<int(std::optional<QByteArray>& item)> retrieve;
        std::function<int()> remove;
        // A new enclave key's opaque representation; throws when no key can be made.
        std::function<QByteArray()> newKeyRepresentation;
        // The key behind a representation; throws when it cannot be recreated.
        std::function<DPoPPrivateKey(const QByteArray& representation)> keyFromRepresentation;
    };

    // Whether this device has an enclave: never on Linux.
    static bool isAvailable() { return false; }
    static Calls unavailableCalls();

    explicit SecureEnclaveKeyStore(QString keychainService);
    SecureEnclaveKeyStore(QString keychainService, Calls calls);

    const QString& keychainService() const { return keychainService_; }

    bool hasPrivateKey() const override;
    DPoPPrivateKey privateKey() const override;
    void clear() const override;

private:
    std::optional<DPoPPrivateKey> load() const;

    QString keychainService_;
    Calls calls_;
};

} // namespace vx
