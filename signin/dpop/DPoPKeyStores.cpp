#include "signin/dpop/DPoPKeyStores.h"

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/linux/SecretServiceKeychain.h"
#include "signin/dpop/DPoPError.h"
#include "signin/web/SignInQueue.h"

#include <openssl/crypto.h>

namespace vx {
namespace {

using Code = DPoPError::Code;

QString withStatus(const char* message, int status)
{
    return QString::fromLatin1(message) + QString::number(status) + QLatin1Char('.');
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipe(std::optional<QByteArray>& bytes)
{
    if (bytes)
        wipe(*bytes);
}

// Key creation and deletion run one at a time on the package's queue; whatever fails in
// there comes out as a DPoPError.
template <typename Work>
void serialised(Work&& work)
{
    std::exception_ptr failure;
    signInQueue().runBlocking([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        throw asDPoPError(failure);
}

int keyringStatus(const std::function<int()>& call)
{
    try {
        return call();
    } catch (const KeychainError&) {
        return key_item_status::keyringUnavailable;
    }
}

} // namespace

KeychainKeyStore::Calls KeychainKeyStore::keyringCalls(std::shared_ptr<Keychain> keychain)
{
    const QString account = QString::fromLatin1(dpopKeyAccount);
    Calls calls;
    calls.store = [keychain, account](const QByteArray& x963) {
        return keyringStatus([&] {
            if (auto existing = keychain->read(account)) {
                wipe(existing);
                return key_item_status::duplicateItem;
            }
            keychain->write(x963, account);
            return key_item_status::success;
        });
    };
    calls.retrieve = [keychain, account](std::optional<QByteArray>& item) {
        return keyringStatus([&] {
            item = keychain->read(account);
            return item ? key_item_status::success : key_item_status::itemNotFound;
        });
    };
    calls.remove = [keychain, account] {
        return keyringStatus(
            [&] { return keychain->remove(account) ? key_item_status::success : key_item_status::itemNotFound; });
    };
    calls.newPrivateKey = [] { return DPoPPrivateKey::generate(); };
    return calls;
}

KeychainKeyStore::KeychainKeyStore(QString keychainTag)
    : KeychainKeyStore(keychainTag, keyringCalls(std::make_shared<SecretServiceKeychain>(keychainTag)))
{
}

KeychainKeyStore::KeychainKeyStore(QString keychainTag, Calls calls)
    : keychainTag_(std::move(keychainTag))
    , calls_(std::move(calls))
{
}

std::optional<DPoPPrivateKey> KeychainKeyStore::load() const
{
    std::optional<QByteArray> item;
    const int status = calls_.retrieve(item);
    if (status == key_item_status::itemNotFound)
        return std::nullopt;
    if (status != key_item_status::success) {
        wipe(item);
        throw DPoPError(Code::keychainOperationFailed,
                        withStatus("Unable to retrieve the private key from the Keychain. OSStatus: ", status));
    }
    if (!item)
        throw DPoPError(Code::unknown, QStringLiteral("The item retrieved from the Keychain is not a SecKey."));
    const qsizetype length = item->size();
    auto key = DPoPPrivateKey::fromX963(*item);
    wipe(item);
    if (!key)
        throw DPoPError(
            Code::cryptoKitOperationFailed,
            QStringLiteral("Unable to create a CryptoKit private key from the retrieved SecKey."),
            std::make_exception_ptr(
                Error(QStringLiteral("Key representation contains %1 bytes that are not one P-256 key pair.").arg(length))));
    return key;
}

bool KeychainKeyStore::hasPrivateKey() const
{
    return load().has_value();
}

DPoPPrivateKey KeychainKeyStore::privateKey() const
{
    if (auto key = load())
        return *key;
    std::optional<DPoPPrivateKey> made;
    serialised([&] {
        // Another caller may have made the key while this one waited for the queue.
        if ((made = load()))
            return;
        const DPoPPrivateKey key = calls_.newPrivateKey();
        QByteArray bytes;
        try {
            bytes = key.x963();
        } catch (...) {
            throw DPoPError(Code::secKeyOperationFailed,
                            QStringLiteral("Unable to create a SecKey representation from the private key."),
                            std::current_exception());
        }
        const int status = calls_.store(bytes);
        wipe(bytes);
        if (status != key_item_status::success)
            throw DPoPError(Code::keychainOperationFailed,
                            withStatus("Unable to store the private key in the Keychain. OSStatus: ", status));
        made = key;
    });
    return *made;
}

void KeychainKeyStore::clear() const
{
    serialised([&] {
        const int status = calls_.remove();
        if (status != key_item_status::success && status != key_item_status::itemNotFound)
            throw DPoPError(Code::keychainOperationFailed,
                            withStatus("Unable to delete the private key from the Keychain. OSStatus: ", status));
    });
}

SecureEnclaveKeyStore::Calls SecureEnclaveKeyStore::unavailableCalls()
{
    Calls calls;
    calls.store = [](const QByteArray&) { return key_item_status::keyringUnavailable; };
    calls.retrieve = [](std::optional<QByteArray>&) { return key_item_status::itemNotFound; };
    calls.remove = [] { return key_item_status::itemNotFound; };
    calls.newKeyRepresentation = []() -> QByteArray { throw Error(QStringLiteral("This device has no secure enclave.")); };
    calls.keyFromRepresentation = [](const QByteArray&) -> DPoPPrivateKey {
        throw Error(QStringLiteral("This device has no secure enclave."));
    };
    return calls;
}

SecureEnclaveKeyStore::SecureEnclaveKeyStore(QString keychainService)
    : SecureEnclaveKeyStore(std::move(keychainService), unavailableCalls())
{
}

SecureEnclaveKeyStore::SecureEnclaveKeyStore(QString keychainService, Calls calls)
    : keychainService_(std::move(keychainService))
    , calls_(std::move(calls))
{
}

std::optional<DPoPPrivateKey> SecureEnclaveKeyStore::load() const
{
    std::optional<QByteArray> item;
    const int status = calls_.retrieve(item);
    if (status == key_item_status::itemNotFound)
        return std::nullopt;
    if (status != key_item_status::success)
        throw DPoPError(
            Code::keychainOperationFailed,
            withStatus("Unable to retrieve the private key representation from the Keychain. OSStatus: ", status));
    if (!item)
        throw DPoPError(Code::unknown,
                        QStringLiteral("Unable to cast the retrieved private key representation to a Data value."));
    try {
        return calls_.keyFromRepresentation(*item);
    } catch (...) {
        throw DPoPError(Code::secureEnclaveOperationFailed,
                        QStringLiteral("Unable to recreate a Secure Enclave private key from the retrieved data."),
                        std::current_exception());
    }
}

bool SecureEnclaveKeyStore::hasPrivateKey() const
{
    return load().has_value();
}

DPoPPrivateKey SecureEnclaveKeyStore::privateKey() const
{
    if (auto key = load())
        return *key;
    std::optional<DPoPPrivateKey> made;
    serialised([&] {
        if ((made = load()))
            return;
        QByteArray representation;
        std::optional<DPoPPrivateKey> key;
        try {
            representation = calls_.newKeyRepresentation();
            key = calls_.keyFromRepresentation(representation);
        } catch (...) {
            throw DPoPError(Code::secureEnclaveOperationFailed,
                            QStringLiteral("Unable to create a new private key using the Secure Enclave."),
                            std::current_exception());
        }
        const int status = calls_.store(representation);
        if (status != key_item_status::success)
            throw DPoPError(Code::keychainOperationFailed,
                            withStatus("Unable to store private key representation in the Keychain. OSStatus: ", status));
        made = key;
    });
    return *made;
}

void SecureEnclaveKeyStore::clear() const
{
    serialised([&] {
        const int status = calls_.remove();
        if (status != key_item_status::success && status != key_item_status::itemNotFound)
            throw DPoPError(
                Code::keychainOperationFailed,
                withStatus("Unable to delete the private key representation from the Keychain. OSStatus: ", status));
    });
}

} // namespace vx
