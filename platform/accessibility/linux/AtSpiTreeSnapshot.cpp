#include "platform/accessibility/linux/AtSpiTreeSnapshot.h"

#include "platform/accessibility/linux/AtSpiProtocol.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

#include <algorithm>

namespace vx {

namespace P = AtSpiProtocol;

namespace {

std::optional<a11y::Element> readCacheReference(const QDBusArgument& argument, const QString& service)
{
    QString name;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> name >> path;
    argument.endStructure();
    if (path.path().isEmpty() || path.path() == P::nullPath())
        return std::nullopt;
    return a11y::Element(name.isEmpty() ? service : name, path.path());
}

} // namespace

std::shared_ptr<AtSpiTreeSnapshot> AtSpiTreeSnapshot::fromCacheItems(const QDBusMessage& reply, const QString& service)
{
    if (!P::succeeded(reply) || reply.arguments().isEmpty()
        || reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>())
        return nullptr;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    if (argument.currentSignature() != u"a((so)(so)(so)iiassusau)")
        return nullptr;
    auto snapshot = std::make_shared<AtSpiTreeSnapshot>();
    struct Placed {
        int index = 0;
        a11y::Element element;
    };
    QHash<QString, QList<Placed>> placed; // parent path -> children with their places
    QHash<QString, int> childCounts;
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        const auto self = readCacheReference(argument, service);
        readCacheReference(argument, service); // the application
        const auto parent = readCacheReference(argument, service);
        int index = -1;
        int childCount = -1;
        Item item;
        QList<uint> states;
        argument >> index >> childCount >> item.interfaces >> item.name >> item.role >> item.description >> states;
        argument.endStructure();
        if (!self || self->service() != service)
            continue;
        item.parent = parent;
        item.states = (states.size() > 0 ? quint64(states[0]) : 0) | (states.size() > 1 ? quint64(states[1]) << 32 : 0);
        snapshot->items.insert(self->path(), item);
        childCounts.insert(self->path(), childCount);
        if (parent && parent->service() == service && index >= 0)
            placed[parent->path()].push_back(Placed{index, *self});
    }
    argument.endArray();
    // Children only where the snapshot has every one of them, in their places.
    for (auto it = childCounts.cbegin(); it != childCounts.cend(); ++it) {
        QList<Placed> found = placed.value(it.key());
        if (it.value() < 0 || found.size() != it.value())
            continue;
        std::sort(found.begin(), found.end(), [](const Placed& a, const Placed& b) { return a.index < b.index; });
        QList<a11y::Element> children;
        bool complete = true;
        for (qsizetype i = 0; i < found.size() && complete; ++i) {
            complete = found[i].index == i;
            children.push_back(found[i].element);
        }
        if (complete)
            snapshot->children.insert(it.key(), children);
    }
    if (snapshot->items.isEmpty())
        return nullptr;
    return snapshot;
}

} // namespace vx
