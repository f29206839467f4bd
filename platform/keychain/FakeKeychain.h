#pragma once

#include "platform/keychain/Keychain.h"

#include <QMap>

#include <mutex>
#include <optional>

namespace vx {

// An in-memory keychain for tests, with failure injection.
class FakeKeychain final : public Keychain {
public:
    explicit FakeKeychain(QString service = QStringLiteral("test.service"));

    QString service() const override { return service_; }
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QByteArray& data, const QString& key) override;
    bool remove(const QString& key) override;

    // While set, every call of that kind throws KeychainError with the given text.
    void failReads(std::optional<QString> reason);
    void failWrites(std::optional<QString> reason);
    void failRemovals(std::optional<QString> reason);

    // What the store holds, without going through the failure switches.
    QMap<QString, QByteArray> items() const;
    int writeCount() const;

private:
    QString service_;
    mutable std::mutex mutex_;
    QMap<QString, QByteArray> items_;
    std::optional<QString> readFailure_;
    std::optional<QString> writeFailure_;
    std::optional<QString> removeFailure_;
    int writes_ = 0;
};

} // namespace vx
