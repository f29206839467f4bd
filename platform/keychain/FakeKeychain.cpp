#include "platform/keychain/FakeKeychain.h"

#include "platform/keychain/KeychainError.h"

namespace vx {

FakeKeychain::FakeKeychain(QString service) : service_(std::move(service)) {}

std::optional<QByteArray> FakeKeychain::read(const QString& key)
{
    std::lock_guard lock(mutex_);
    if (readFailure_)
        throw KeychainError(*readFailure_);
    const auto found = items_.constFind(key);
    if (found == items_.constEnd())
        return std::nullopt;
    return *found;
}

void FakeKeychain::write(const QByteArray& data, const QString& key)
{
    std::lock_guard lock(mutex_);
    if (writeFailure_)
        throw KeychainError(*writeFailure_);
    items_.insert(key, data);
    ++writes_;
}

bool FakeKeychain::remove(const QString& key)
{
    std::lock_guard lock(mutex_);
    if (removeFailure_)
        throw KeychainError(*removeFailure_);
    return items_.remove(key) > 0;
}

void FakeKeychain::failReads(std::optional<QString> reason)
{
    std::lock_guard lock(mutex_);
    readFailure_ = std::move(reason);
}

void FakeKeychain::failWrites(std::optional<QString> reason)
{
    std::lock_guard lock(mutex_);
    writeFailure_ = std::move(reason);
}

void FakeKeychain::failRemovals(std::optional<QString> reason)
{
    std::lock_guard lock(mutex_);
    removeFailure_ = std::move(reason);
}

QMap<QString, QByteArray> FakeKeychain::items() const
{
    std::lock_guard lock(mutex_);
    return items_;
}

int FakeKeychain::writeCount() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

} // namespace vx
