#include "signin/credentials/CredentialsStorage.h"

#include "core/config/BundleIdentifier.h"
#include "core/runtime/Log.h"
#include "platform/keychain/KeychainError.h"
#include "platform/keychain/linux/SecretServiceKeychain.h"

namespace vx {
namespace {

void warn(const KeychainError& error)
{
    // The text names the failing call, never a stored value.
    log::warning("KeychainCredentialsStorage", error.localizedDescription());
}

} // namespace

KeychainCredentialsStorage::KeychainCredentialsStorage(std::shared_ptr<Keychain> keychain) : keychain_(std::move(keychain))
{
}

std::shared_ptr<KeychainCredentialsStorage> KeychainCredentialsStorage::forApplication()
{
    return std::make_shared<KeychainCredentialsStorage>(
        std::make_shared<SecretServiceKeychain>(QString::fromLatin1(bundleIdentifier)));
}

std::optional<QByteArray> KeychainCredentialsStorage::readEntry(const QString& key)
{
    try {
        auto entry = keychain_->read(key);
        noteFailure({});
        return entry;
    } catch (const KeychainError& error) {
        warn(error);
        noteFailure(std::current_exception());
        return std::nullopt;
    }
}

bool KeychainCredentialsStorage::writeEntry(const QByteArray& data, const QString& key)
{
    try {
        keychain_->write(data, key);
        noteFailure({});
        return true;
    } catch (const KeychainError& error) {
        warn(error);
        noteFailure(std::current_exception());
        return false;
    }
}

bool KeychainCredentialsStorage::removeEntry(const QString& key)
{
    try {
        const bool removed = keychain_->remove(key);
        noteFailure({});
        return removed;
    } catch (const KeychainError& error) {
        warn(error);
        noteFailure(std::current_exception());
        return false;
    }
}

std::exception_ptr KeychainCredentialsStorage::lastFailure() const
{
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

void KeychainCredentialsStorage::noteFailure(std::exception_ptr failure)
{
    std::lock_guard lock(mutex_);
    lastFailure_ = std::move(failure);
}

} // namespace vx
