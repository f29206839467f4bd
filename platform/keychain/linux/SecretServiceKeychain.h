#pragma once

#include "platform/keychain/Keychain.h"

namespace vx {

// The keychain on the freedesktop Secret Service (GNOME Keyring, KWallet), through libsecret.
// Items go to the default collection with the attributes "service" and "account" = key.
// It talks to the Secret Service over D-Bus only: without a running service every call
// fails; nothing is ever written to a file in its place.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(QString service);

    QString service() const override { return service_; }
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QByteArray& data, const QString& key) override;
    bool remove(const QString& key) override;

private:
    QString service_;
};

} // namespace vx
