#pragma once

#include "platform/accessibility/Element.h"

#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace vx {

// An application's tree as its toolkit's cache (org.a11y.atspi.Cache.GetItems) gives it in one
// reply: what each element is, and the children of the elements it has every child of.
struct AtSpiTreeSnapshot {
    struct Item {
        std::optional<a11y::Element> parent;
        uint role = 0;
        quint64 states = 0;
        QStringList interfaces;
        QString name;
        QString description;
    };
    QHash<QString, Item> items;                     // by object path
    QHash<QString, QList<a11y::Element>> children; // by object path, where the snapshot has them all

    // The snapshot in a reply to GetItems of the application `service`; nothing for an error,
    // an answer of another shape or an empty tree.
    static std::shared_ptr<AtSpiTreeSnapshot> fromCacheItems(const QDBusMessage& reply, const QString& service);

    const Item* item(const a11y::Element& element) const
    {
        auto it = items.constFind(element.path());
        return it == items.cend() ? nullptr : &*it;
    }

    // The states of elements asked while the snapshot is held (a parent asks its children's to
    // filter them), so that the children's own reads need not ask again. Any thread.
    std::optional<quint64> learnedStates(const a11y::Element& element) const
    {
        std::lock_guard lock(mutex_);
        auto it = learned_.constFind(element.path());
        return it == learned_.cend() ? std::nullopt : std::optional<quint64>(*it);
    }
    void learnStates(const a11y::Element& element, quint64 states) const
    {
        std::lock_guard lock(mutex_);
        learned_.insert(element.path(), states);
    }

private:
    mutable std::mutex mutex_;
    mutable QHash<QString, quint64> learned_;
};

} // namespace vx
