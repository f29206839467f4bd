#include "platform/accessibility/linux/AtSpiProtocol.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRect>

#include <algorithm>

namespace vx {

QDBusMessage AtSpiProtocol::method(const a11y::Element& element, const char* interface, const char* member,
                                   const QList<QVariant>& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(element.service(), element.path(), QLatin1String(interface), QLatin1String(member));
    message.setArguments(arguments);
    return message;
}

QDBusMessage AtSpiProtocol::property(const a11y::Element& element, const char* interface, const char* name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        element.service(), element.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message.setArguments({QLatin1String(interface), QLatin1String(name)});
    return message;
}

namespace {

// Collection's match rule "(aiia{ss}iaiiasib)".
struct MatchRule {
    QList<int> states;
    int stateMatch = 0;
    QMap<QString, QString> attributes;
    int attributeMatch = 0;
    QList<int> roles;
    int roleMatch = 0;
    QStringList interfaces;
    int interfaceMatch = 0;
    bool invert = false;
};

enum MatchType : int { MatchAll = 1, MatchAny = 2 };
constexpr uint kSortCanonical = 1; // tree order

QDBusArgument& operator<<(QDBusArgument& argument, const MatchRule& rule)
{
    argument.beginStructure();
    argument << rule.states << rule.stateMatch << rule.attributes << rule.attributeMatch << rule.roles << rule.roleMatch
             << rule.interfaces << rule.interfaceMatch << rule.invert;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MatchRule& rule)
{
    argument.beginStructure();
    argument >> rule.states >> rule.stateMatch >> rule.attributes >> rule.attributeMatch >> rule.roles >> rule.roleMatch
        >> rule.interfaces >> rule.interfaceMatch >> rule.invert;
    argument.endStructure();
    return argument;
}

QList<int> bitSet(const QList<uint>& numbers, int words)
{
    QList<int> bits(words, 0);
    for (uint number : numbers)
        if (number < uint(words) * 32)
            bits[number / 32] = int(uint(bits[number / 32]) | (1u << (number % 32)));
    return bits;
}

} // namespace

} // namespace vx

Q_DECLARE_METATYPE(vx::MatchRule)

namespace vx {

QDBusMessage AtSpiProtocol::matches(const a11y::Element& element, const QList<uint>& states, const QList<uint>& roles,
                                    const QStringList& interfaces, int limit)
{
    static const QMetaType registered = qDBusRegisterMetaType<MatchRule>();
    Q_UNUSED(registered);
    MatchRule rule;
    rule.states = bitSet(states, 2);
    rule.stateMatch = MatchAll;
    rule.attributeMatch = MatchAll;
    rule.roles = bitSet(roles, 8);
    rule.roleMatch = roles.isEmpty() ? MatchAll : MatchAny;
    rule.interfaces = interfaces;
    rule.interfaceMatch = MatchAll;
    // Sorted in tree order, searching below the element's children too.
    return method(element, collectionInterface, "GetMatches",
                  {QVariant::fromValue(rule), QVariant::fromValue(uint(kSortCanonical)), limit, true});
}

QDBusMessage AtSpiProtocol::allProperties(const a11y::Element& element, const char* interface)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        element.service(), element.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message.setArguments({QLatin1String(interface)});
    return message;
}

QDBusMessage AtSpiProtocol::propertyAnswer(const QDBusMessage& allReply, const a11y::Element& element, const char* interface,
                                           const char* name)
{
    const QDBusMessage question = property(element, interface, name);
    if (!succeeded(allReply))
        return question.createErrorReply(allReply.errorName(), allReply.errorMessage());
    const QVariant first = allReply.arguments().value(0);
    QVariantMap values;
    if (first.userType() == qMetaTypeId<QDBusArgument>())
        first.value<QDBusArgument>() >> values;
    else
        values = first.toMap();
    const auto it = values.constFind(QLatin1String(name));
    if (it == values.cend())
        return question.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), QString());
    return question.createReply(QVariant::fromValue(QDBusVariant(*it)));
}

bool AtSpiProtocol::succeeded(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

a11y::ErrorCode AtSpiProtocol::errorFor(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name == u"org.freedesktop.DBus.Error.UnknownMethod" || name == u"org.freedesktop.DBus.Error.UnknownInterface"
        || name == u"org.freedesktop.DBus.Error.UnknownProperty" || name == u"org.freedesktop.DBus.Error.NotSupported")
        return a11y::ErrorCode::AttributeUnsupported;
    if (name == u"org.freedesktop.DBus.Error.UnknownObject" || name == u"org.freedesktop.DBus.Error.ServiceUnknown"
        || name == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return a11y::ErrorCode::InvalidUIElement;
    if (name == u"org.freedesktop.DBus.Error.NoReply" || name == u"org.freedesktop.DBus.Error.Timeout"
        || name == u"org.freedesktop.DBus.Error.TimedOut")
        return a11y::ErrorCode::CannotComplete;
    if (name == u"org.freedesktop.DBus.Error.Disconnected")
        return a11y::ErrorCode::CannotComplete;
    if (name == u"org.freedesktop.DBus.Error.InvalidArgs")
        return a11y::ErrorCode::IllegalArgument;
    return a11y::ErrorCode::CannotComplete;
}

QVariant AtSpiProtocol::value(const QDBusMessage& reply)
{
    const QVariant first = reply.arguments().value(0);
    if (first.canConvert<QDBusVariant>() && first.userType() == qMetaTypeId<QDBusVariant>())
        return first.value<QDBusVariant>().variant();
    return first;
}

namespace {

std::optional<a11y::Element> readReference(const QDBusArgument& argument, const QString& defaultService)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    if (path.path().isEmpty() || path.path() == AtSpiProtocol::nullPath())
        return std::nullopt;
    return a11y::Element(service.isEmpty() ? defaultService : service, path.path());
}

std::optional<a11y::Element> plainReference(const AtSpiProtocol::ObjectReference& reference, const QString& defaultService)
{
    if (reference.path.isEmpty() || reference.path == AtSpiProtocol::nullPath())
        return std::nullopt;
    return a11y::Element(reference.service.isEmpty() ? defaultService : reference.service, reference.path);
}

} // namespace

qsizetype AtSpiProtocol::nullReferences(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QList<ObjectReference>>()) {
        const auto plain = value.value<QList<ObjectReference>>();
        return std::count_if(plain.cbegin(), plain.cend(),
                             [](const ObjectReference& reference) { return !plainReference(reference, QString()); });
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return 0;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(so)")
        return 0;
    qsizetype count = 0;
    argument.beginArray();
    while (!argument.atEnd()) {
        if (!readReference(argument, QString()))
            ++count;
    }
    argument.endArray();
    return count;
}

std::optional<a11y::Element> AtSpiProtocol::reference(const QVariant& value, const QString& defaultService)
{
    if (value.userType() == qMetaTypeId<ObjectReference>())
        return plainReference(value.value<ObjectReference>(), defaultService);
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"(so)")
        return std::nullopt;
    return readReference(argument, defaultService);
}

QList<a11y::Element> AtSpiProtocol::references(const QVariant& value, const QString& defaultService)
{
    QList<a11y::Element> elements;
    if (value.userType() == qMetaTypeId<QList<ObjectReference>>()) {
        for (const ObjectReference& reference : value.value<QList<ObjectReference>>()) {
            if (auto element = plainReference(reference, defaultService))
                elements.push_back(*element);
        }
        return elements;
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return elements;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"a(so)")
        return elements;
    argument.beginArray();
    while (!argument.atEnd()) {
        if (auto element = readReference(argument, defaultService))
            elements.push_back(*element);
    }
    argument.endArray();
    return elements;
}

quint64 AtSpiProtocol::states(const QVariant& value)
{
    QList<uint> words;
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        // Reading another shape as this one would crash in libdbus: an application may answer anything.
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != u"au")
            return 0;
        argument >> words;
    } else {
        words = value.value<QList<uint>>();
    }
    quint64 mask = 0;
    if (words.size() > 0)
        mask |= words[0];
    if (words.size() > 1)
        mask |= quint64(words[1]) << 32;
    return mask;
}

std::optional<a11y::Rect> AtSpiProtocol::rect(const QVariant& value)
{
    // (Our own connection's answers come as rectangles already.)
    if (value.userType() == QMetaType::QRect) {
        const QRect rect = value.toRect();
        return a11y::Rect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
    }
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != u"(iiii)")
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return a11y::Rect{double(x), double(y), double(width), double(height)};
}

QMap<QString, QString> AtSpiProtocol::stringMap(const QVariant& value)
{
    QMap<QString, QString> map;
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() != u"a{ss}")
            return map;
        argument >> map;
        return map;
    }
    return value.value<QMap<QString, QString>>();
}

QStringList AtSpiProtocol::stringList(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QStringList list;
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentSignature() == u"as")
            argument >> list;
        return list;
    }
    return value.toStringList();
}

qint64 AtSpiProtocol::utf16Offset(const QString& text, qint64 codePoints)
{
    qint64 units = 0;
    for (qint64 seen = 0; seen < codePoints && units < text.size(); ++seen)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return units;
}

} // namespace vx
