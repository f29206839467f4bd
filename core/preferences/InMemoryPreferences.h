#pragma once

#include "core/preferences/Preferences.h"

#include <QMap>

#include <mutex>

namespace vx {

// A store that forgets everything when destroyed (tests).
class InMemoryPreferences final : public Preferences {
public:
    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    mutable std::mutex mutex_;
    QMap<QString, QVariant> values_;
};

} // namespace vx
