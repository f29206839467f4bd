#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vx {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

class NotificationCenter;

// Keeps an observer registered; destroying or cancelling it unregisters. Once cancel()
// returns, the observer is not running on another thread and will not be called again.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

    void cancel();
    bool isActive() const;

private:
    friend class NotificationCenter;
    struct Entry;
    explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Process-wide named notifications. post() delivers synchronously on the posting thread,
// to the observers of that name in registration order.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& shared();

    [[nodiscard]] Subscription observe(const QString& name, Observer observer);
    void post(const Notification& notification);
    void post(const QString& name, const QVariantMap& userInfo = {}) { post(Notification{name, {}, userInfo}); }

private:
    friend class Subscription;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Subscription::Entry>> entries_;
};

} // namespace vx
