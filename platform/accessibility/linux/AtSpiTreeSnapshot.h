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
    QHash<QString, Item> items;                    // by object path
    QHash<QString, QList<a11y::Element>> children; // by object path, where the snapshot has them all

    // What elements the cache does not hold are, as the application's search of a window's
    // tree sorts them (its Collection interface): the role, the states the mapping reads (the
    // others left clear) and the interfaces it looks for.
    struct Kind {
        uint role = 0;
        quint64 states = 0;
        QStringList interfaces;
    };
    QHash<QString, Kind> kinds; // by object path

    // The snapshot in a reply to GetItems of the application `service`; nothing for an error,
    // an answer of another shape or an empty tree.
    static std::shared_ptr<AtSpiTreeSnapshot> fromCacheItems(const QDBusMessage& reply, const QString& service);

    const Item* item(const a11y::Element& element) const
    {
        auto it = items.constFind(element.path());
        return it == items.cend() ? nullptr : &*it;
    }
    const Kind* kind(const a11y::Element& element) const
    {
        auto it = kinds.constFind(element.path());
        return it == kinds.cend() ? nullptr : &*it;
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

    // Whether elements are part of a document (a page, a word processor's text), as their
    // parents' reads found: what a document holds scrolled out of view still counts. Any thread.
    std::optional<bool> learnedInDocument(const a11y::Element& element) const
    {
        std::lock_guard lock(mutex_);
        auto it = inDocument_.constFind(element.path());
        return it == inDocument_.cend() ? std::nullopt : std::optional<bool>(*it);
    }
    void learnInDocument(const QList<a11y::Element>& elements, bool inDocument) const
    {
        std::lock_guard lock(mutex_);
        for (const a11y::Element& element : elements)
            inDocument_.insert(element.path(), inDocument);
    }

private:
    mutable std::mutex mutex_;
    mutable QHash<QString, quint64> learned_;
    mutable QHash<QString, bool> inDocument_;
};

} // namespace vx
