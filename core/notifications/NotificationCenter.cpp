#include "core/notifications/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <shared_mutex>
#include <thread>
#include <unordered_set>

namespace vx {

struct Subscription::Entry {
    NotificationCenter* center = nullptr;
    QString name;
    NotificationCenter::Observer observer;
    // Held shared while the observer runs, exclusively by cancel(), so that cancel() waits
    // for a delivery in progress on another thread.
    std::shared_mutex running;
    std::atomic<bool> cancelled{false};
};

namespace {
// Entries whose observer is running on this thread: cancelling one of them from inside
// its own delivery must not wait for itself.
thread_local std::unordered_set<const void*> t_delivering;
} // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

Subscription::~Subscription()
{
    cancel();
}

bool Subscription::isActive() const
{
    return entry_ != nullptr;
}

void Subscription::cancel()
{
    if (!entry_)
        return;
    auto entry = std::move(entry_);
    {
        std::lock_guard lock(entry->center->mutex_);
        auto& entries = entry->center->entries_;
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
    if (t_delivering.contains(entry.get())) {
        entry->cancelled = true;
        return;
    }
    std::unique_lock lock(entry->running);
    entry->cancelled = true;
}

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

Subscription NotificationCenter::observe(const QString& name, Observer observer)
{
    auto entry = std::make_shared<Subscription::Entry>();
    entry->center = this;
    entry->name = name;
    entry->observer = std::move(observer);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    return Subscription(entry);
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Subscription::Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->name == notification.name)
                targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        const bool nested = t_delivering.contains(entry.get());
        std::shared_lock<std::shared_mutex> lock(entry->running, std::defer_lock);
        if (!nested)
            lock.lock();
        if (entry->cancelled)
            continue;
        t_delivering.insert(entry.get());
        try {
            entry->observer(notification);
        } catch (...) {
            if (!nested)
                t_delivering.erase(entry.get());
            throw;
        }
        if (!nested)
            t_delivering.erase(entry.get());
    }
}

} // namespace vx
