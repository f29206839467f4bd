#include "platform/accessibility/linux/AtSpiAccessibility.h"

#include "core/config/BundleIdentifier.h"
#include "platform/accessibility/linux/AtSpiObserver.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/accessibility/linux/AtSpiRoles.h"
#include "platform/accessibility/linux/AtSpiText.h"
#include "platform/accessibility/linux/DesktopEntries.h"
#include "platform/accessibility/linux/ProcFs.h"
#include "core/runtime/Actor.h"
#include "platform/x11/WindowServer.h"

#include <QCoroDBusPendingCall>
#include <QDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace vx {

namespace P = AtSpiProtocol;
namespace R = AtSpiRoles;

namespace {

// What a batch has to ask the application, by attribute.
enum Need : quint32 {
    NeedRole = 1u << 0,
    NeedState = 1u << 1,
    NeedInterfaces = 1u << 2,
    NeedParent = 1u << 3,
    NeedName = 1u << 4,
    NeedDescription = 1u << 5,
    NeedRoleName = 1u << 6,
    NeedId = 1u << 7,
    NeedAttributes = 1u << 8,
    NeedExtents = 1u << 9,
    NeedChildren = 1u << 10,
    // Questions that depend on the answers to the first ones.
    NeedValue = 1u << 11,
    NeedWindow = 1u << 12,
    NeedDocument = 1u << 13,
    NeedSelection = 1u << 14,
    NeedFocusedWindow = 1u << 15,
    NeedFocus = 1u << 16,
};

// The first round's questions, in the order their bits are numbered.
constexpr quint32 kFirstRound = NeedRole | NeedState | NeedInterfaces | NeedParent | NeedName | NeedDescription
                                | NeedRoleName | NeedId | NeedAttributes | NeedExtents | NeedChildren;

quint32 needsFor(const QString& attribute, bool application)
{
    if (application) {
        if (attribute == u"AXRoleDescription")
            return NeedRoleName;
        if (attribute == u"AXTitle")
            return NeedName;
        if (attribute == u"AXEnabled")
            return NeedState;
        if (attribute == u"AXChildren" || attribute == u"AXWindows")
            return NeedChildren;
        if (attribute == u"AXFocusedWindow" || attribute == u"AXMainWindow")
            return NeedChildren | NeedFocusedWindow;
        if (attribute == u"AXFocusedUIElement")
            return NeedFocus;
        return 0;
    }
    if (attribute == u"AXRole" || attribute == u"AXSubrole")
        return NeedRole | NeedState | NeedParent;
    if (attribute == u"AXRoleDescription")
        return NeedRoleName | NeedRole;
    // Where the name goes depends on the role, and on whether the element has a description of
    // its own (docs/accessibility-mapping.md).
    if (attribute == u"AXTitle")
        return NeedRole | NeedName | NeedParent | NeedDescription;
    if (attribute == u"AXDescription")
        return NeedDescription | NeedRole | NeedName | NeedParent | NeedInterfaces;
    if (attribute == u"AXIdentifier")
        return NeedId;
    if (attribute == u"AXValue")
        return NeedRole | NeedState | NeedInterfaces | NeedName | NeedValue;
    if (attribute == u"AXPlaceholderValue")
        return NeedAttributes | NeedInterfaces;
    if (attribute == u"AXEnabled" || attribute == u"AXFocused")
        return NeedState;
    if (attribute == u"AXPosition" || attribute == u"AXSize" || attribute == u"AXFrame")
        return NeedInterfaces | NeedExtents;
    if (attribute == u"AXParent")
        return NeedParent;
    if (attribute == u"AXChildren")
        return NeedChildren;
    if (attribute == u"AXWindow")
        return NeedParent | NeedWindow;
    if (attribute == u"AXDocument")
        return NeedInterfaces | NeedDocument;
    if (attribute == u"AXSelectedText" || attribute == u"AXSelectedTextRange" || attribute == u"AXSelectedTextRanges")
        return NeedRole | NeedState | NeedInterfaces | NeedSelection;
    return 0;
}

QDBusMessage firstRoundMessage(const a11y::Element& element, Need need)
{
    switch (need) {
    case NeedRole: return P::method(element, P::accessibleInterface, "GetRole");
    case NeedState: return P::method(element, P::accessibleInterface, "GetState");
    case NeedInterfaces: return P::method(element, P::accessibleInterface, "GetInterfaces");
    case NeedParent: return P::property(element, P::accessibleInterface, "Parent");
    case NeedName: return P::property(element, P::accessibleInterface, "Name");
    case NeedDescription: return P::property(element, P::accessibleInterface, "Description");
    case NeedRoleName: return P::method(element, P::accessibleInterface, "GetLocalizedRoleName");
    case NeedId: return P::property(element, P::accessibleInterface, "AccessibleId");
    case NeedAttributes: return P::method(element, P::accessibleInterface, "GetAttributes");
    case NeedExtents: return P::method(element, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))});
    case NeedChildren: return P::method(element, P::accessibleInterface, "GetChildren");
    default: return {};
    }
}

// The bus daemon's question for the process behind a connection, and the process its answer
// names (nothing for a failed or meaningless answer).
QDBusMessage processQuestion(const QString& service)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    message.setArguments({service});
    return message;
}

std::optional<qint32> processIn(const QDBusMessage& answer)
{
    if (!P::succeeded(answer))
        return std::nullopt;
    const qint32 pid = qint32(answer.arguments().value(0).toUInt());
    return pid > 0 ? std::optional<qint32>(pid) : std::nullopt;
}

bool isGoneOrSilent(a11y::ErrorCode error)
{
    return error == a11y::ErrorCode::InvalidUIElement || error == a11y::ErrorCode::CannotComplete;
}

a11y::Value noValue() { return a11y::Value(a11y::ErrorCode::NoValue); }
a11y::Value unsupported() { return a11y::Value(a11y::ErrorCode::AttributeUnsupported); }

a11y::Value textOrNoValue(const QString& text)
{
    return text.isEmpty() ? noValue() : a11y::Value(text);
}

} // namespace

// The answers gathered for one batch.
struct AtSpiAccessibility::TreeSnapshot {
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
};

namespace {

// What a snapshot answers for an element.
constexpr quint32 kSnapshotAnswers = NeedRole | NeedState | NeedInterfaces | NeedParent | NeedName | NeedDescription;

std::optional<a11y::Element> readSnapshotReference(const QDBusArgument& argument, const QString& service)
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

struct AtSpiAccessibility::Facts {
    a11y::Element element;
    bool application = false;
    QHash<quint32, QDBusMessage> replies; // by Need bit
    // What a snapshot of the tree answered instead.
    const TreeSnapshot::Item* item = nullptr;
    quint32 cached = 0;
    QList<a11y::Element> cachedChildren;

    std::optional<a11y::ErrorCode> failure(Need need) const
    {
        if (cached & need)
            return std::nullopt;
        auto it = replies.find(need);
        if (it == replies.end())
            return a11y::ErrorCode::CannotComplete;
        if (!P::succeeded(*it))
            return P::errorFor(*it);
        return std::nullopt;
    }
    QVariant value(Need need) const
    {
        if (item && (cached & need)) {
            switch (need) {
            case NeedRole: return QVariant(item->role);
            case NeedState: return QVariant::fromValue(QList<uint>{uint(item->states), uint(item->states >> 32)});
            case NeedInterfaces: return QVariant(item->interfaces);
            case NeedName: return QVariant(item->name);
            case NeedDescription: return QVariant(item->description);
            default: return {};
            }
        }
        return P::value(replies.value(need));
    }
    QList<a11y::Element> children() const
    {
        return (cached & NeedChildren) ? cachedChildren : P::references(value(NeedChildren), element.service());
    }

    uint role() const { return value(NeedRole).toUInt(); }
    quint64 states() const { return P::states(value(NeedState)); }
    QStringList interfaces() const { return P::stringList(value(NeedInterfaces)); }
    bool hasInterface(const char* interface) const { return interfaces().contains(QLatin1String(interface)); }
    std::optional<a11y::Element> parent() const
    {
        if (item && (cached & NeedParent))
            return item->parent;
        return P::reference(value(NeedParent), element.service());
    }
    bool isWindow() const
    {
        const auto up = parent();
        return !failure(NeedParent) && up && up->path() == P::rootPath();
    }

    // Second-round results.
    std::optional<a11y::Value> valueResult;
    std::optional<a11y::Value> windowResult;
    std::optional<a11y::Value> documentResult;
    std::optional<a11y::Value> focusedWindowResult;
    std::optional<a11y::Value> focusResult;
    std::optional<a11y::Value> selectedText;
    std::optional<a11y::Value> selectedRange;
    std::optional<a11y::Value> selectedRanges;
};

AtSpiAccessibility::AtSpiAccessibility(WindowServer& windowServer, int callTimeoutMs)
    : windowServer_(windowServer)
    , timeout_(callTimeoutMs)
    , desktopEntries_(std::make_unique<DesktopEntries>())
    , worker_(std::make_unique<Actor>(QString::fromLatin1(bundleIdentifier) + QStringLiteral(".accessibility")))
{
}

AtSpiAccessibility::AtSpiAccessibility() : AtSpiAccessibility(WindowServer::shared()) {}

AtSpiAccessibility::~AtSpiAccessibility()
{
    std::lock_guard lock(mutex_);
    if (bus_)
        QDBusConnection::disconnectFromBus(bus_->name());
}

QCoro::Task<QList<QDBusMessage>> AtSpiAccessibility::send(QDBusConnection bus, QList<QDBusMessage> messages)
{
    callCount_ += quint64(messages.size());
    std::vector<QDBusPendingCall> calls;
    calls.reserve(size_t(messages.size()));
    for (const QDBusMessage& message : std::as_const(messages))
        calls.push_back(bus.asyncCall(message, timeout_));
    QList<QDBusMessage> replies;
    replies.reserve(messages.size());
    for (QDBusPendingCall& call : calls) {
        co_await call;
        replies.push_back(call.reply());
        noteDisconnection(replies.last());
    }
    co_return replies;
}

QCoro::Task<QDBusMessage> AtSpiAccessibility::sendOne(QDBusConnection bus, QDBusMessage message)
{
    ++callCount_;
    QDBusPendingCall call = bus.asyncCall(message, timeout_);
    co_await call;
    noteDisconnection(call.reply());
    co_return call.reply();
}

void AtSpiAccessibility::noteDisconnection(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == u"org.freedesktop.DBus.Error.Disconnected") {
        std::lock_guard lock(mutex_);
        busMayBeDown_ = true;
    }
}

QCoro::Task<std::optional<QDBusConnection>> AtSpiAccessibility::bus()
{
    // g++ 12 moves from the operand of co_return even when it is a member, so the member is
    // always copied into a local first.
    auto current = [this] { return std::optional<QDBusConnection>(bus_); };
    {
        // Asking the connection whether it is still up costs a lock round with its thread
        // (milliseconds under load), so that is done only after a call saw it drop.
        std::lock_guard lock(mutex_);
        if (bus_ && !busMayBeDown_)
            co_return current();
        if (bus_ && bus_->isConnected()) {
            busMayBeDown_ = false;
            co_return current();
        }
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return std::nullopt;
    const QDBusMessage reply = co_await sendOne(
        session, QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (!P::succeeded(reply))
        co_return std::nullopt;
    const QString address = reply.arguments().value(0).toString();
    if (address.isEmpty())
        co_return std::nullopt;

    std::lock_guard lock(mutex_);
    if (bus_ && bus_->isConnected()) {
        busMayBeDown_ = false;
        co_return current();
    }
    if (bus_)
        QDBusConnection::disconnectFromBus(bus_->name());
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("vx-accessibility-%1").arg(++connections);
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        bus_.reset();
        co_return std::nullopt;
    }
    bus_ = connection;
    busMayBeDown_ = false;
    eventsRegistered_ = false;
    processes_.clear();
    utf16Offsets_.clear();
    roleNames_.clear();
    emptyIds_.clear();
    co_return current();
}

QCoro::Task<std::optional<qint32>> AtSpiAccessibility::connectionProcess(QDBusConnection bus, QString service)
{
    {
        std::lock_guard lock(mutex_);
        if (auto it = processes_.find(service); it != processes_.end())
            co_return qint32(*it);
    }
    const QDBusMessage reply = co_await sendOne(bus, processQuestion(service));
    const std::optional<qint32> pid = processIn(reply);
    if (!pid)
        co_return std::nullopt;
    // Unique bus names are never reused while the bus lives, so the answer stays true.
    std::lock_guard lock(mutex_);
    processes_.insert(service, *pid);
    co_return pid;
}

QCoro::Task<bool> AtSpiAccessibility::countsInUtf16(QDBusConnection bus, QString service)
{
    {
        std::lock_guard lock(mutex_);
        if (auto it = utf16Offsets_.find(service); it != utf16Offsets_.end())
            co_return bool(*it);
    }
    const QDBusMessage reply
        = co_await sendOne(bus, P::property(a11y::Element(service, P::rootPath()), P::applicationInterface, "ToolkitName"));
    if (!P::succeeded(reply))
        co_return false;
    // Qt counts text offsets in UTF-16 units; GTK and the others count characters.
    const bool utf16 = P::value(reply).toString().compare(QStringLiteral("Qt"), Qt::CaseInsensitive) == 0;
    std::lock_guard lock(mutex_);
    utf16Offsets_.insert(service, utf16);
    co_return utf16;
}

QCoro::Task<QList<a11y::Element>> AtSpiAccessibility::applications(QDBusConnection bus)
{
    const QDBusMessage reply = co_await sendOne(
        bus, P::method(a11y::Element(QLatin1String(P::registryService), P::rootPath()), P::accessibleInterface, "GetChildren"));
    if (!P::succeeded(reply))
        co_return {};
    co_return P::references(P::value(reply), QString());
}

QCoro::Task<bool> AtSpiAccessibility::isProcessTrusted(bool prompt)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    const QString service = QStringLiteral("org.a11y.Bus");
    const QString path = QStringLiteral("/org/a11y/bus");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    if (prompt) {
        QDBusMessage enable = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
        enable.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                             QVariant::fromValue(QDBusVariant(true))});
        co_await sendOne(session, enable);
    }
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
    read.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const QDBusMessage reply = co_await sendOne(session, read);
    if (!P::succeeded(reply) || !P::value(reply).toBool())
        co_return false;
    co_return (co_await bus()).has_value();
}

QCoro::Task<a11y::Result<a11y::Element>> AtSpiAccessibility::applicationElement(qint32 processIdentifier)
{
    const auto connection = co_await bus();
    if (!connection)
        co_return a11y::Result<a11y::Element>(a11y::ErrorCode::CannotComplete);
    const QList<a11y::Element> candidates = co_await applications(*connection);
    // Ask the bus daemon about every application not met before, all at once.
    QList<QDBusMessage> questions;
    QStringList asked;
    {
        std::lock_guard lock(mutex_);
        for (const a11y::Element& application : candidates) {
            if (processes_.contains(application.service()) || asked.contains(application.service()))
                continue;
            questions.push_back(processQuestion(application.service()));
            asked.push_back(application.service());
        }
    }
    const QList<QDBusMessage> answers = co_await send(*connection, questions);
    // Those answers settle it: an application the daemon could not place is not asked again,
    // one at a time.
    std::optional<QString> found;
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (const std::optional<qint32> pid = processIn(answers[i]))
                processes_.insert(asked[i], *pid);
        }
        for (const a11y::Element& application : candidates) {
            const auto known = processes_.constFind(application.service());
            if (known != processes_.cend() && *known == processIdentifier) {
                found = application.service();
                break;
            }
        }
    }
    if (!found)
        co_return a11y::Result<a11y::Element>(a11y::ErrorCode::InvalidUIElement);
    co_return a11y::Result<a11y::Element>(a11y::Element(*found, P::rootPath()));
}

QCoro::Task<a11y::Result<qint32>> AtSpiAccessibility::processIdentifier(a11y::Element element)
{
    if (element.isNull() || element.isSystemWide())
        co_return a11y::Result<qint32>(a11y::ErrorCode::IllegalArgument);
    const auto connection = co_await bus();
    if (!connection)
        co_return a11y::Result<qint32>(a11y::ErrorCode::CannotComplete);
    const auto pid = co_await connectionProcess(*connection, element.service());
    if (!pid)
        co_return a11y::Result<qint32>(a11y::ErrorCode::InvalidUIElement);
    co_return a11y::Result<qint32>(*pid);
}

QCoro::Task<a11y::ErrorCode> AtSpiAccessibility::setTextValue(a11y::Element element, QString text)
{
    if (element.isNull() || element.isSystemWide())
        co_return a11y::ErrorCode::IllegalArgument;
    const auto connection = co_await bus();
    if (!connection)
        co_return a11y::ErrorCode::CannotComplete;
    QList<QDBusMessage> questions;
    questions.push_back(P::method(element, P::accessibleInterface, "GetRole"));
    questions.push_back(P::method(element, P::accessibleInterface, "GetInterfaces"));
    const QList<QDBusMessage> facts = co_await send(*connection, questions);
    for (const QDBusMessage& reply : facts) {
        if (!P::succeeded(reply))
            co_return P::errorFor(reply);
    }
    // Password fields are never written, whatever they offer.
    if (R::isSecret(P::value(facts[0]).toUInt()))
        co_return a11y::ErrorCode::AttributeUnsupported;
    if (!P::stringList(P::value(facts[1])).contains(QLatin1String(P::editableTextInterface)))
        co_return a11y::ErrorCode::AttributeUnsupported;

    // (Messages named first: g++ 12 cannot hold a braced list across co_await.)
    QList<QVariant> setArguments;
    setArguments.push_back(text);
    QDBusMessage setMessage = P::method(element, P::editableTextInterface, "SetTextContents", setArguments);
    const QDBusMessage set = co_await sendOne(*connection, std::move(setMessage));
    if (P::succeeded(set))
        co_return P::value(set).toBool() ? a11y::ErrorCode::Success : a11y::ErrorCode::CannotComplete;
    if (P::errorFor(set) != a11y::ErrorCode::AttributeUnsupported)
        co_return P::errorFor(set);

    // A toolkit without SetTextContents: delete everything, then insert the new text.
    QDBusMessage countMessage = P::property(element, P::textInterface, "CharacterCount");
    const QDBusMessage count = co_await sendOne(*connection, std::move(countMessage));
    if (!P::succeeded(count))
        co_return P::errorFor(count);
    QList<QVariant> deleteArguments;
    deleteArguments.push_back(0);
    deleteArguments.push_back(P::value(count).toInt());
    QDBusMessage deleteMessage = P::method(element, P::editableTextInterface, "DeleteText", deleteArguments);
    const QDBusMessage removed = co_await sendOne(*connection, std::move(deleteMessage));
    if (!P::succeeded(removed))
        co_return P::errorFor(removed);
    if (!P::value(removed).toBool())
        co_return a11y::ErrorCode::CannotComplete;
    const int length = int(text.toUcs4().size());
    QList<QVariant> insertArguments;
    insertArguments.push_back(0);
    insertArguments.push_back(text);
    insertArguments.push_back(length);
    QDBusMessage insertMessage = P::method(element, P::editableTextInterface, "InsertText", insertArguments);
    const QDBusMessage inserted = co_await sendOne(*connection, std::move(insertMessage));
    if (!P::succeeded(inserted))
        co_return P::errorFor(inserted);
    co_return P::value(inserted).toBool() ? a11y::ErrorCode::Success : a11y::ErrorCode::CannotComplete;
}

QCoro::Task<a11y::Result<a11y::Value>> AtSpiAccessibility::copyAttributeValue(a11y::Element element, QString attribute)
{
    // (A named list: g++ 12 cannot hold a braced list across co_await.)
    QStringList attributes;
    attributes.push_back(attribute);
    const auto values = co_await copyMultipleAttributeValues(std::move(element), attributes);
    if (!values)
        co_return a11y::Result<a11y::Value>(values.error());
    const a11y::Value value = values->value(0, unsupported());
    if (auto error = value.error())
        co_return a11y::Result<a11y::Value>(*error);
    co_return a11y::Result<a11y::Value>(value);
}

QCoro::Task<QList<a11y::Element>> AtSpiAccessibility::childrenOfAll(QDBusConnection bus, QList<a11y::Element> nodes)
{
    QList<QDBusMessage> questions;
    for (const a11y::Element& node : std::as_const(nodes))
        questions.push_back(P::method(node, P::accessibleInterface, "GetChildren"));
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    QList<a11y::Element> children;
    for (qsizetype i = 0; i < replies.size(); ++i)
        if (P::succeeded(replies[i]))
            children += P::references(P::value(replies[i]), nodes[i].service());
    co_return children;
}

QCoro::Task<QList<std::optional<quint64>>> AtSpiAccessibility::statesOfAll(QDBusConnection bus, QList<a11y::Element> nodes)
{
    QList<QDBusMessage> questions;
    for (const a11y::Element& node : std::as_const(nodes))
        questions.push_back(P::method(node, P::accessibleInterface, "GetState"));
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    QList<std::optional<quint64>> states(replies.size());
    for (qsizetype i = 0; i < replies.size(); ++i)
        if (P::succeeded(replies[i]))
            states[i] = P::states(P::value(replies[i]));
    co_return states;
}

QCoro::Task<a11y::Result<a11y::Value>> AtSpiAccessibility::focusedElement(QDBusConnection bus,
                                                                  std::optional<a11y::Element> application)
{
    QList<a11y::Element> roots;
    if (application)
        roots.push_back(*application);
    else
        for (const a11y::Element& found : co_await applications(bus))
            roots.push_back(a11y::Element(found.service(), P::rootPath()));

    // The active windows of those applications.
    const QList<a11y::Element> windows = co_await childrenOfAll(bus, roots);
    const QList<std::optional<quint64>> windowStates = co_await statesOfAll(bus, windows);
    std::optional<a11y::Element> focused;
    QList<a11y::Element> frontier;
    for (qsizetype i = 0; i < windowStates.size(); ++i) {
        if (!windowStates[i])
            continue;
        if (R::has(*windowStates[i], R::Focused)) {
            focused = windows[i];
            frontier = {windows[i]};
            break;
        }
        if (R::has(*windowStates[i], R::Active))
            frontier.push_back(windows[i]);
    }

    // Breadth first through the showing part of the active windows, a level at a time. A
    // focused element may hold a focused one deeper down (a word processor's panel and its
    // paragraph): the search goes on below the focused element, and the deepest one wins.
    constexpr int kLimit = 5000;
    int visited = 0;
    while (!frontier.isEmpty() && visited < kLimit) {
        QList<a11y::Element> level = co_await childrenOfAll(bus, frontier);
        if (level.size() > kLimit - visited)
            level.resize(kLimit - visited);
        visited += int(level.size());
        const QList<std::optional<quint64>> states = co_await statesOfAll(bus, level);
        frontier.clear();
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (!states[i])
                continue;
            if (R::has(*states[i], R::Focused)) {
                focused = level[i];
                frontier = {level[i]};
                break;
            }
            if (R::has(*states[i], R::Showing))
                frontier.push_back(level[i]);
        }
    }
    if (!focused)
        co_return a11y::Result<a11y::Value>(a11y::ErrorCode::NoValue);
    const a11y::Element holder = co_await selectionHolder(bus, *focused);
    co_return a11y::Result<a11y::Value>(a11y::Value(holder));
}

QCoro::Task<a11y::Element> AtSpiAccessibility::selectionHolder(QDBusConnection bus, a11y::Element element)
{
    // A document's text stands for each child by a placeholder; its selection (or caret) on a
    // placeholder lies in that child. Down as long as that is so.
    for (int depth = 0; depth < 32; ++depth) {
        QList<QDBusMessage> questions;
        questions.push_back(P::method(element, P::accessibleInterface, "GetInterfaces"));
        questions.push_back(P::method(element, P::textInterface, "GetText", {0, -1}));
        questions.push_back(P::property(element, P::textInterface, "CharacterCount"));
        questions.push_back(P::method(element, P::textInterface, "GetNSelections"));
        questions.push_back(P::method(element, P::textInterface, "GetSelection", {0}));
        questions.push_back(P::property(element, P::textInterface, "CaretOffset"));
        const QList<QDBusMessage> replies = co_await send(bus, questions);
        const QStringList interfaces = P::succeeded(replies[0]) ? P::stringList(P::value(replies[0])) : QStringList();
        if (!interfaces.contains(QLatin1String(P::hypertextInterface)) || !P::succeeded(replies[1]))
            break;
        const QString raw = P::value(replies[1]).toString();
        if (!raw.contains(QChar(AtSpiText::kPlaceholder)))
            break;
        std::optional<qint64> start;
        std::optional<qint64> end;
        if (P::succeeded(replies[3]) && P::value(replies[3]).toInt() > 0 && P::succeeded(replies[4])) {
            const qint64 a = replies[4].arguments().value(0).toLongLong();
            const qint64 b = replies[4].arguments().value(1).toLongLong();
            start = qMin(a, b);
            end = qMax(a, b);
        } else if (P::succeeded(replies[5]) && P::value(replies[5]).toLongLong() >= 0) {
            start = end = P::value(replies[5]).toLongLong();
        }
        if (!start)
            break;
        const std::optional<qint64> count
            = P::succeeded(replies[2]) ? std::optional<qint64>(P::value(replies[2]).toLongLong()) : std::nullopt;
        const AtSpiText::OffsetUnit usual = co_await countsInUtf16(bus, element.service()) ? AtSpiText::OffsetUnit::Utf16
                                                                                           : AtSpiText::OffsetUnit::CodePoints;
        const AtSpiText::ElementText text(raw, AtSpiText::offsetUnit(raw, count, usual), false);
        const qint64 at = text.rawIndex(*start);
        if (at >= raw.size() || raw.at(at) != QChar(AtSpiText::kPlaceholder))
            break;
        // The child: the hyperlink at that offset and the object it stands for.
        QDBusMessage linkIndexQuestion = P::method(element, P::hypertextInterface, "GetLinkIndex", {int(*start)});
        const QDBusMessage linkIndex = co_await sendOne(bus, std::move(linkIndexQuestion));
        if (!P::succeeded(linkIndex) || P::value(linkIndex).toInt() < 0)
            break;
        QDBusMessage linkQuestion = P::method(element, P::hypertextInterface, "GetLink", {P::value(linkIndex).toInt()});
        const QDBusMessage link = co_await sendOne(bus, std::move(linkQuestion));
        const auto linkObject = P::succeeded(link) ? P::reference(P::value(link), element.service()) : std::nullopt;
        if (!linkObject)
            break;
        QDBusMessage objectQuestion = P::method(*linkObject, P::hyperlinkInterface, "GetObject", {0});
        const QDBusMessage object = co_await sendOne(bus, std::move(objectQuestion));
        const auto child = P::succeeded(object) ? P::reference(P::value(object), element.service()) : std::nullopt;
        if (!child || *child == element)
            break;
        element = *child;
    }
    co_return element;
}

QCoro::Task<a11y::Result<QList<a11y::Value>>> AtSpiAccessibility::copyMultipleAttributeValues(a11y::Element element,
                                                                                      QStringList attributes)
{
    using Result = a11y::Result<QList<a11y::Value>>;
    if (element.isNull())
        co_return Result(a11y::ErrorCode::IllegalArgument);
    const auto connection = co_await bus();
    if (!connection)
        co_return Result(a11y::ErrorCode::CannotComplete);
    QDBusConnection bus = *connection;

    if (element.isSystemWide()) {
        QList<a11y::Value> values;
        for (const QString& attribute : std::as_const(attributes)) {
            if (attribute == u"AXRole") {
                values.push_back(a11y::Value(QStringLiteral("AXSystemWide")));
            } else if (attribute == u"AXFocusedUIElement") {
                const auto focused = co_await focusedElement(bus, std::nullopt);
                values.push_back(focused ? focused.value() : a11y::Value(focused.error()));
            } else {
                values.push_back(unsupported());
            }
        }
        co_return Result(std::move(values));
    }

    Facts facts;
    facts.element = element;
    facts.application = element.path() == P::rootPath();
    quint32 needs = 0;
    for (const QString& attribute : std::as_const(attributes))
        needs |= needsFor(attribute, facts.application);
    const std::shared_ptr<const TreeSnapshot> snapshot = facts.application ? nullptr : snapshotOf(element.service());
    if (snapshot) {
        if (auto it = snapshot->items.constFind(element.path()); it != snapshot->items.cend()) {
            facts.item = &*it;
            facts.cached = kSnapshotAnswers;
            if (auto children = snapshot->children.constFind(element.path()); children != snapshot->children.cend()) {
                facts.cached |= NeedChildren;
                facts.cachedChildren = *children;
            }
        }
    }

    // First round: everything that depends on nothing else. An element's role name is the
    // same for every element of its role in its application, text attributes (the
    // placeholder) matter for text only, and a toolkit that never sets accessible ids is not
    // asked for them again; those wait for the role and interfaces or are not asked at all.
    quint32 deferred = 0;
    bool idsLeftEmpty = false;
    if (!facts.application) {
        deferred = needs & (NeedRoleName | NeedAttributes);
        std::lock_guard lock(mutex_);
        idsLeftEmpty = emptyIds_.value(element.service()) >= kEmptyIdsBeforeSkipping;
    }
    QList<QDBusMessage> questions;
    QList<quint32> asked;
    for (quint32 bit = 1; bit & kFirstRound; bit <<= 1) {
        if ((bit & deferred) || (bit & facts.cached) || (bit == NeedId && idsLeftEmpty))
            continue;
        if (needs & bit) {
            questions.push_back(firstRoundMessage(element, Need(bit)));
            asked.push_back(bit);
        }
    }
    // The application's windows, for the element's window: asked now rather than after the
    // parent is known, to save a round trip.
    if (needs & NeedWindow) {
        questions.push_back(P::method(a11y::Element(element.service(), P::rootPath()), P::accessibleInterface, "GetChildren"));
        asked.push_back(NeedWindow);
    }
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        facts.replies.insert(asked[i], replies[i]);
        if (asked[i] == NeedWindow)
            continue;
        // A question every element answers failed: the element (or its application) is gone.
        const bool universal = asked[i] != NeedExtents && asked[i] != NeedId;
        if (universal && !P::succeeded(replies[i]) && isGoneOrSilent(P::errorFor(replies[i])))
            co_return Result(P::errorFor(replies[i]));
    }

    // Second round: what the first answers lead to.
    const uint role = facts.role();
    const quint64 states = facts.states();
    const bool secret = R::isSecret(role);
    questions.clear();
    asked.clear();
    enum Second : quint32 {
        Text = 1, CurrentValue, SelectionCount, FirstSelection, Caret, CharacterCount, Document, ChildStates, RoleName,
        Attributes
    };
    std::optional<QString> knownRoleName;
    if ((deferred & NeedRoleName) && !facts.failure(NeedRole)) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = roleNames_.constFind(element.service() + u'\n' + QString::number(role)); it != roleNames_.cend())
                knownRoleName = *it;
        }
        if (!knownRoleName) {
            questions.push_back(firstRoundMessage(element, NeedRoleName));
            asked.push_back(RoleName);
        }
    }
    if ((deferred & NeedAttributes) && facts.hasInterface(P::textInterface)) {
        questions.push_back(firstRoundMessage(element, NeedAttributes));
        asked.push_back(Attributes);
    }
    const bool hasText = facts.hasInterface(P::textInterface);
    const R::ValueSource ownSource = R::valueSource(role, states, hasText, facts.hasInterface(P::valueInterface));
    const R::ValueSource source = (needs & NeedValue) ? ownSource : R::ValueSource::None;
    const bool wantsSelection = (needs & NeedSelection) && !secret && hasText;
    const R::NameUse nameUse = facts.application ? R::NameUse::Title : R::nameUse(role, facts.isWindow());
    const QString name = facts.failure(NeedName) ? QString() : facts.value(NeedName).toString();
    const QString ownDescription = facts.failure(NeedDescription) ? QString() : facts.value(NeedDescription).toString();
    // A name that only repeats the text the element reads is not written twice.
    const bool nameMayRepeatText = attributes.contains(QStringLiteral("AXDescription")) && nameUse == R::NameUse::Description
                                   && hasText && !secret
                                   && R::textIsContent(role) && ownDescription.isEmpty() && !name.isEmpty();
    if (source == R::ValueSource::Text || source == R::ValueSource::Content || wantsSelection || nameMayRepeatText) {
        questions.push_back(P::method(element, P::textInterface, "GetText", {0, -1}));
        asked.push_back(Text);
    }
    if (source == R::ValueSource::Number) {
        questions.push_back(P::property(element, P::valueInterface, "CurrentValue"));
        asked.push_back(CurrentValue);
    }
    if (wantsSelection) {
        questions.push_back(P::method(element, P::textInterface, "GetNSelections"));
        asked.push_back(SelectionCount);
        questions.push_back(P::method(element, P::textInterface, "GetSelection", {0}));
        asked.push_back(FirstSelection);
        questions.push_back(P::property(element, P::textInterface, "CaretOffset"));
        asked.push_back(Caret);
        questions.push_back(P::property(element, P::textInterface, "CharacterCount"));
        asked.push_back(CharacterCount);
    }
    if ((needs & NeedDocument) && facts.hasInterface(P::documentInterface)) {
        questions.push_back(P::method(element, P::documentInterface, "GetAttributeValue", {QStringLiteral("DocURL")}));
        asked.push_back(Document);
    }
    const QList<a11y::Element> children = facts.children();
    // An application's windows are its children whatever their state; below them, only what
    // is showing counts (toolkits keep hidden notebook pages and closed menus in the tree).
    QList<std::optional<quint64>> childStates(children.size());
    if ((needs & NeedFocusedWindow) || ((needs & NeedChildren) && !facts.application)) {
        for (qsizetype i = 0; i < children.size(); ++i) {
            if (snapshot && children[i].service() == element.service()) {
                if (auto it = snapshot->items.constFind(children[i].path()); it != snapshot->items.cend()) {
                    childStates[i] = it->states;
                    continue;
                }
            }
            questions.push_back(P::method(children[i], P::accessibleInterface, "GetState"));
            asked.push_back(ChildStates);
        }
    }
    const QList<QDBusMessage> second = co_await send(bus, questions);
    auto answer = [&](Second which) -> std::optional<QDBusMessage> {
        const qsizetype index = asked.indexOf(which);
        if (index < 0)
            return std::nullopt;
        return second[index];
    };
    if (auto reply = answer(RoleName)) {
        facts.replies.insert(NeedRoleName, *reply);
        if (P::succeeded(*reply)) {
            std::lock_guard lock(mutex_);
            roleNames_.insert(element.service() + u'\n' + QString::number(role), P::value(*reply).toString());
        }
    }
    if (auto reply = answer(Attributes))
        facts.replies.insert(NeedAttributes, *reply);
    if ((needs & NeedId) && !idsLeftEmpty) {
        const QDBusMessage reply = facts.replies.value(NeedId);
        if (P::succeeded(reply)) {
            std::lock_guard lock(mutex_);
            int& empty = emptyIds_[element.service()];
            // One id set anywhere means the toolkit sets them: never stop asking then.
            if (empty >= 0)
                empty = P::value(reply).toString().isEmpty() ? empty + 1 : -1;
        }
    }

    QList<a11y::Element> shownChildren;
    if ((needs & NeedChildren) && !facts.application) {
        for (qsizetype i = 0, child = 0; i < asked.size(); ++i) {
            if (asked[i] != ChildStates)
                continue;
            while (child < childStates.size() && childStates[child])
                ++child;
            if (P::succeeded(second[i]))
                childStates[child] = P::states(P::value(second[i]));
            ++child;
        }
        for (qsizetype i = 0; i < children.size(); ++i)
            if (!childStates[i] || R::has(*childStates[i], R::Showing))
                shownChildren.push_back(children[i]);
    } else {
        shownChildren = children;
    }

    // A window without a name of its own goes by its client window's title.
    std::optional<QString> windowTitle;
    if ((needs & NeedName) && !facts.application && !facts.failure(NeedName) && facts.value(NeedName).toString().isEmpty()
        && facts.isWindow() && attributes.contains(QStringLiteral("AXTitle"))) {
        if (const auto client = co_await clientWindowOf(bus, element, QString()))
            windowTitle = client->title;
    }

    // The value.
    if (needs & NeedValue) {
        switch (source) {
        case R::ValueSource::None:
        case R::ValueSource::Hidden:
            facts.valueResult = unsupported();
            break;
        case R::ValueSource::Name:
            facts.valueResult = a11y::Value(facts.value(NeedName).toString());
            break;
        case R::ValueSource::Toggle:
            facts.valueResult = a11y::Value(R::has(states, R::Indeterminate) ? 2 : R::has(states, R::Checked) ? 1 : 0);
            break;
        case R::ValueSource::Selected:
            facts.valueResult = a11y::Value(R::has(states, R::Selected) ? 1 : 0);
            break;
        case R::ValueSource::Text:
        case R::ValueSource::Content: {
            // Offsets play no part here: the unit only maps them.
            const QDBusMessage reply = *answer(Text);
            const AtSpiText::ElementText text(P::value(reply).toString(), AtSpiText::OffsetUnit::Utf16,
                                              source == R::ValueSource::Content);
            facts.valueResult = P::succeeded(reply) ? a11y::Value(text.text()) : a11y::Value(P::errorFor(reply));
            break;
        }
        case R::ValueSource::Number: {
            const QDBusMessage reply = *answer(CurrentValue);
            facts.valueResult = P::succeeded(reply) ? a11y::Value(P::value(reply).toDouble()) : a11y::Value(P::errorFor(reply));
            break;
        }
        }
    }

    // The selection, in UTF-16 units of the element's text.
    if (needs & NeedSelection) {
        if (!wantsSelection) {
            facts.selectedText = facts.selectedRange = facts.selectedRanges = unsupported();
        } else {
            const QDBusMessage textReply = *answer(Text);
            const QDBusMessage countReply = *answer(SelectionCount);
            if (!P::succeeded(textReply) || !P::succeeded(countReply)) {
                const a11y::ErrorCode error = P::errorFor(P::succeeded(textReply) ? countReply : textReply);
                facts.selectedText = facts.selectedRange = facts.selectedRanges = a11y::Value(error);
            } else {
                const QString raw = P::value(textReply).toString();
                const QDBusMessage characterCountReply = *answer(CharacterCount);
                const std::optional<qint64> characterCount
                    = P::succeeded(characterCountReply) ? std::optional<qint64>(P::value(characterCountReply).toLongLong())
                                                        : std::nullopt;
                const AtSpiText::OffsetUnit usual = co_await countsInUtf16(bus, element.service())
                                                        ? AtSpiText::OffsetUnit::Utf16
                                                        : AtSpiText::OffsetUnit::CodePoints;
                // The same text as the value, and offsets in the unit the element's own count
                // shows it uses.
                const AtSpiText::ElementText elementText(raw, AtSpiText::offsetUnit(raw, characterCount, usual),
                                                         ownSource == R::ValueSource::Content);
                const QString& text = elementText.text();
                auto units = [&](qint64 offset) { return elementText.index(offset); };
                const int count = P::value(countReply).toInt();
                QList<QDBusMessage> selections;
                if (count > 0)
                    selections.push_back(*answer(FirstSelection));
                if (count > 1) {
                    QList<QDBusMessage> more;
                    for (int i = 1; i < count; ++i)
                        more.push_back(P::method(element, P::textInterface, "GetSelection", {i}));
                    selections += co_await send(bus, more);
                }
                QList<a11y::Value> ranges;
                for (const QDBusMessage& reply : std::as_const(selections)) {
                    if (!P::succeeded(reply))
                        continue;
                    const qint64 start = units(reply.arguments().value(0).toLongLong());
                    const qint64 end = units(reply.arguments().value(1).toLongLong());
                    ranges.push_back(a11y::Value(a11y::Range{qMin(start, end), qAbs(end - start)}));
                }
                if (!ranges.isEmpty()) {
                    const a11y::Range first = *ranges.first().range();
                    facts.selectedRange = ranges.first();
                    facts.selectedText = a11y::Value(text.mid(first.location, first.length));
                } else {
                    facts.selectedText = a11y::Value(QString());
                    const QDBusMessage caretReply = *answer(Caret);
                    const qint64 caret = P::succeeded(caretReply) ? P::value(caretReply).toLongLong() : -1;
                    if (caret >= 0) {
                        facts.selectedRange = a11y::Value(a11y::Range{units(caret), 0});
                        ranges.push_back(*facts.selectedRange);
                    } else {
                        facts.selectedRange = noValue();
                    }
                }
                facts.selectedRanges = ranges.isEmpty() ? noValue() : a11y::Value(ranges);
            }
        }
    }

    if (needs & NeedDocument) {
        if (auto reply = answer(Document)) {
            facts.documentResult = P::succeeded(*reply) ? textOrNoValue(P::value(*reply).toString())
                                                        : a11y::Value(P::errorFor(*reply));
        } else {
            facts.documentResult = unsupported();
        }
    }

    // The element's window: itself for a window, the application's only window, or the
    // ancestor that is a child of the application.
    if (needs & NeedWindow) {
        if (facts.failure(NeedParent)) {
            facts.windowResult = a11y::Value(*facts.failure(NeedParent));
        } else if (facts.isWindow()) {
            facts.windowResult = a11y::Value(element);
        } else if (!facts.parent()) {
            facts.windowResult = noValue();
        } else {
            const QDBusMessage windowsReply = facts.replies.value(NeedWindow);
            const QList<a11y::Element> windows
                = P::succeeded(windowsReply) ? P::references(P::value(windowsReply), element.service()) : QList<a11y::Element>();
            if (windows.size() == 1) {
                facts.windowResult = a11y::Value(windows.first());
            } else {
                facts.windowResult = noValue();
                a11y::Element current = *facts.parent();
                for (int depth = 0; depth < 256; ++depth) {
                    const QDBusMessage up = co_await sendOne(bus, P::property(current, P::accessibleInterface, "Parent"));
                    if (!P::succeeded(up)) {
                        facts.windowResult = a11y::Value(P::errorFor(up));
                        break;
                    }
                    const auto next = P::reference(P::value(up), current.service());
                    if (!next)
                        break;
                    if (next->path() == P::rootPath()) {
                        facts.windowResult = a11y::Value(current);
                        break;
                    }
                    current = *next;
                }
            }
        }
    }

    if (needs & NeedFocusedWindow) {
        facts.focusedWindowResult = noValue();
        for (qsizetype i = 0, child = 0; i < asked.size(); ++i) {
            if (asked[i] != ChildStates)
                continue;
            if (P::succeeded(second[i]) && R::has(P::states(P::value(second[i])), R::Active)) {
                facts.focusedWindowResult = a11y::Value(children[child]);
                break;
            }
            ++child;
        }
    }

    if (needs & NeedFocus) {
        const auto focused = co_await focusedElement(bus, element);
        facts.focusResult = focused ? focused.value() : a11y::Value(focused.error());
    }

    // The answers, attribute by attribute.
    auto fromReply = [&](Need need, const std::function<a11y::Value(const QVariant&)>& convert) -> a11y::Value {
        if (auto error = facts.failure(need))
            return a11y::Value(*error);
        return convert(facts.value(need));
    };
    QList<a11y::Value> values;
    values.reserve(attributes.size());
    for (const QString& attribute : std::as_const(attributes)) {
        if (needsFor(attribute, facts.application) == 0 && !(facts.application && attribute == u"AXRole")) {
            values.push_back(facts.application && attribute == u"AXParent" ? noValue() : unsupported());
            continue;
        }
        if (attribute == u"AXRole") {
            values.push_back(facts.application ? a11y::Value(QStringLiteral("AXApplication"))
                                               : fromReply(NeedRole, [&](const QVariant&) {
                                                     return a11y::Value(R::role(role, states, facts.isWindow()));
                                                 }));
        } else if (attribute == u"AXSubrole") {
            values.push_back(fromReply(NeedRole, [&](const QVariant&) {
                const auto subrole = R::subrole(role, states, facts.isWindow());
                return subrole ? a11y::Value(*subrole) : noValue();
            }));
        } else if (attribute == u"AXRoleDescription") {
            values.push_back(knownRoleName ? textOrNoValue(*knownRoleName)
                                           : fromReply(NeedRoleName, [](const QVariant& v) { return textOrNoValue(v.toString()); }));
        } else if (attribute == u"AXTitle") {
            values.push_back(fromReply(NeedName, [&](const QVariant&) {
                if (windowTitle)
                    return textOrNoValue(*windowTitle);
                switch (nameUse) {
                case R::NameUse::Title:
                    return textOrNoValue(name);
                case R::NameUse::Value:
                    return noValue();
                case R::NameUse::Description:
                    // The name gives way to a description of the element's own, and stays as
                    // its title then.
                    return !ownDescription.isEmpty() && ownDescription != name ? textOrNoValue(name) : noValue();
                }
                return noValue();
            }));
        } else if (attribute == u"AXDescription") {
            values.push_back(fromReply(NeedDescription, [&](const QVariant&) {
                if (nameUse != R::NameUse::Description || !ownDescription.isEmpty())
                    return textOrNoValue(ownDescription);
                if (nameMayRepeatText) {
                    const QDBusMessage reply = *answer(Text);
                    const AtSpiText::ElementText text(P::value(reply).toString(), AtSpiText::OffsetUnit::Utf16, true);
                    if (P::succeeded(reply) && text.text().trimmed() == name.trimmed())
                        return noValue();
                }
                return textOrNoValue(name);
            }));
        } else if (attribute == u"AXIdentifier") {
            values.push_back(idsLeftEmpty ? noValue()
                                          : fromReply(NeedId, [](const QVariant& v) { return textOrNoValue(v.toString()); }));
        } else if (attribute == u"AXValue") {
            values.push_back(*facts.valueResult);
        } else if (attribute == u"AXPlaceholderValue") {
            if ((deferred & NeedAttributes) && !facts.hasInterface(P::textInterface)) {
                values.push_back(noValue());
                continue;
            }
            values.push_back(fromReply(NeedAttributes, [](const QVariant& v) {
                return textOrNoValue(P::stringMap(v).value(QStringLiteral("placeholder-text")));
            }));
        } else if (attribute == u"AXEnabled") {
            values.push_back(fromReply(NeedState, [&](const QVariant&) { return a11y::Value(R::has(states, R::Enabled)); }));
        } else if (attribute == u"AXFocused") {
            values.push_back(fromReply(NeedState, [&](const QVariant&) { return a11y::Value(R::has(states, R::Focused)); }));
        } else if (attribute == u"AXPosition" || attribute == u"AXSize" || attribute == u"AXFrame") {
            if (!facts.hasInterface(P::componentInterface)) {
                values.push_back(unsupported());
                continue;
            }
            values.push_back(fromReply(NeedExtents, [&](const QVariant& v) -> a11y::Value {
                const auto rect = P::rect(v);
                if (!rect)
                    return a11y::Value(a11y::ErrorCode::CannotComplete);
                if (attribute == u"AXPosition")
                    return a11y::Value(a11y::Point{rect->x, rect->y});
                if (attribute == u"AXSize")
                    return a11y::Value(a11y::Size{rect->width, rect->height});
                return a11y::Value(*rect);
            }));
        } else if (attribute == u"AXParent") {
            values.push_back(fromReply(NeedParent, [&](const QVariant&) {
                const auto up = facts.parent();
                return up ? a11y::Value(*up) : noValue();
            }));
        } else if (attribute == u"AXChildren" || attribute == u"AXWindows") {
            values.push_back(fromReply(NeedChildren, [&](const QVariant&) {
                QList<a11y::Value> items;
                for (const a11y::Element& child : shownChildren)
                    items.push_back(a11y::Value(child));
                return a11y::Value(items);
            }));
        } else if (attribute == u"AXWindow") {
            values.push_back(*facts.windowResult);
        } else if (attribute == u"AXDocument") {
            values.push_back(*facts.documentResult);
        } else if (attribute == u"AXSelectedText") {
            values.push_back(*facts.selectedText);
        } else if (attribute == u"AXSelectedTextRange") {
            values.push_back(*facts.selectedRange);
        } else if (attribute == u"AXSelectedTextRanges") {
            values.push_back(*facts.selectedRanges);
        } else if (attribute == u"AXFocusedWindow" || attribute == u"AXMainWindow") {
            values.push_back(facts.failure(NeedChildren) ? a11y::Value(*facts.failure(NeedChildren)) : *facts.focusedWindowResult);
        } else if (attribute == u"AXFocusedUIElement") {
            values.push_back(*facts.focusResult);
        } else {
            values.push_back(unsupported());
        }
    }
    co_return Result(std::move(values));
}

std::shared_ptr<const AtSpiAccessibility::TreeSnapshot> AtSpiAccessibility::snapshotOf(const QString& service)
{
    std::lock_guard lock(mutex_);
    auto it = snapshots_.find(service);
    if (it == snapshots_.end())
        return nullptr;
    auto live = it->lock();
    if (!live)
        snapshots_.erase(it);
    return live;
}

QCoro::Task<std::shared_ptr<const void>> AtSpiAccessibility::snapshotTree(a11y::Element root)
{
    if (root.isNull() || root.isSystemWide())
        co_return std::shared_ptr<const void>();
    const auto connection = co_await bus();
    if (!connection)
        co_return std::shared_ptr<const void>();
    // The toolkit's own cache of its tree, in one reply (GTK keeps one; Qt answers nothing).
    QDBusMessage question = QDBusMessage::createMethodCall(root.service(), QStringLiteral("/org/a11y/atspi/cache"),
                                                           QStringLiteral("org.a11y.atspi.Cache"), QStringLiteral("GetItems"));
    const QDBusMessage reply = co_await sendOne(*connection, question);
    if (!P::succeeded(reply) || reply.arguments().isEmpty()
        || reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>())
        co_return std::shared_ptr<const void>();
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    if (argument.currentSignature() != u"a((so)(so)(so)iiassusau)")
        co_return std::shared_ptr<const void>();
    auto snapshot = std::make_shared<TreeSnapshot>();
    struct Placed {
        int index = 0;
        a11y::Element element;
    };
    QHash<QString, QList<Placed>> placed; // parent path -> children with their places
    QHash<QString, int> childCounts;
    const QString service = root.service();
    argument.beginArray();
    while (!argument.atEnd()) {
        argument.beginStructure();
        const auto self = readSnapshotReference(argument, service);
        readSnapshotReference(argument, service); // the application
        const auto parent = readSnapshotReference(argument, service);
        int index = -1;
        int childCount = -1;
        TreeSnapshot::Item item;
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
        co_return std::shared_ptr<const void>();
    {
        std::lock_guard lock(mutex_);
        snapshots_.insert(service, snapshot);
    }
    co_return std::static_pointer_cast<const void>(std::shared_ptr<const TreeSnapshot>(snapshot));
}

QCoro::Task<a11y::Result<quint32>> AtSpiAccessibility::windowNumber(a11y::Element element)
{
    using Result = a11y::Result<quint32>;
    if (element.isNull() || element.isSystemWide())
        co_return Result(a11y::ErrorCode::IllegalArgument);
    const auto connection = co_await bus();
    if (!connection)
        co_return Result(a11y::ErrorCode::CannotComplete);
    const auto window = co_await copyAttributeValue(element, QStringLiteral("AXWindow"));
    if (!window)
        co_return Result(window.error() == a11y::ErrorCode::NoValue ? a11y::ErrorCode::CannotComplete : window.error());
    const a11y::Element windowElement = *window->element();
    const QDBusMessage name = co_await sendOne(*connection, P::property(windowElement, P::accessibleInterface, "Name"));
    if (!P::succeeded(name))
        co_return Result(P::errorFor(name));
    const auto client = co_await clientWindowOf(*connection, windowElement, P::value(name).toString());
    if (!client)
        co_return Result(a11y::ErrorCode::CannotComplete);
    co_return Result(client->id);
}

QCoro::Task<std::optional<ClientWindow>> AtSpiAccessibility::clientWindowOf(QDBusConnection bus, a11y::Element window,
                                                                           QString title)
{
    const auto pid = co_await connectionProcess(bus, window.service());
    if (!pid)
        co_return std::nullopt;
    // (A named message: g++ 12 cannot hold a braced list across co_await.)
    const QDBusMessage extentsQuestion = firstRoundMessage(window, NeedExtents);
    const QDBusMessage extents = co_await sendOne(bus, extentsQuestion);
    const std::optional<a11y::Rect> frame = P::succeeded(extents) ? P::rect(P::value(extents)) : std::nullopt;

    const qint32 owner = *pid;
    // (A named closure: g++ 12 destroys a closure written inside co_await twice.)
    auto list = [this] { return windowServer_.clientWindows(); };
    const QList<ClientWindow> all = co_await runOn(*worker_, std::move(list));
    QList<ClientWindow> candidates;
    for (const ClientWindow& candidate : all)
        if (candidate.processIdentifier == owner)
            candidates.push_back(candidate);
    // By process, then by title, then by geometry.
    if (candidates.size() > 1 && !title.isEmpty()) {
        QList<ClientWindow> titled;
        for (const ClientWindow& candidate : std::as_const(candidates))
            if (candidate.title == title)
                titled.push_back(candidate);
        if (!titled.isEmpty())
            candidates = titled;
    }
    if (candidates.size() > 1 && frame) {
        auto distance = [&](const ClientWindow& candidate) {
            const QRect& g = candidate.geometry;
            return std::abs(g.x() - frame->x) + std::abs(g.y() - frame->y) + std::abs(g.width() - frame->width)
                   + std::abs(g.height() - frame->height);
        };
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const ClientWindow& a, const ClientWindow& b) { return distance(a) < distance(b); });
    }
    if (candidates.isEmpty())
        co_return std::nullopt;
    co_return candidates.first();
}

QCoro::Task<void> AtSpiAccessibility::registerEvents(QDBusConnection bus)
{
    {
        std::lock_guard lock(mutex_);
        if (eventsRegistered_)
            co_return;
        eventsRegistered_ = true;
    }
    static const char* const events[] = {
        "object:state-changed",      "object:property-change",  "object:text-changed",
        "object:text-caret-moved",   "object:text-selection-changed", "object:children-changed",
        "object:selection-changed",  "object:row-inserted",     "object:row-deleted",
        "object:row-reordered",      "object:bounds-changed",   "object:visible-data-changed",
        "object:model-changed",      "window:activate",         "window:create",
        "window:destroy",            "window:close",            "window:move",
        "window:resize",
    };
    QList<QDBusMessage> registrations;
    for (const char* event : events) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(P::registryService), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        message.setArguments({QLatin1String(event)});
        registrations.push_back(message);
    }
    const QList<QDBusMessage> replies = co_await send(bus, registrations);
    for (const QDBusMessage& reply : replies) {
        if (!P::succeeded(reply)) {
            std::lock_guard lock(mutex_);
            eventsRegistered_ = false;
            break;
        }
    }
}

QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>> AtSpiAccessibility::createObserver(qint32 processIdentifier,
                                                                                     a11y::Observer::Callback callback)
{
    using Result = a11y::Result<std::shared_ptr<a11y::Observer>>;
    if (processIdentifier < 1)
        co_return Result(a11y::ErrorCode::IllegalArgument);
    const auto connection = co_await bus();
    if (!connection)
        co_return Result(a11y::ErrorCode::CannotComplete);
    const auto application = co_await applicationElement(processIdentifier);
    if (!application)
        co_return Result(application.error());
    co_await registerEvents(*connection);
    co_return Result(std::shared_ptr<a11y::Observer>(
        std::make_shared<AtSpiObserver>(*connection, application->service(), std::move(callback))));
}

quint64 AtSpiAccessibility::processStartTime(qint32 processIdentifier)
{
    return ProcFs::startTime(processIdentifier);
}

QCoro::Task<std::optional<RunningApplication>> AtSpiAccessibility::runningApplication(qint32 processIdentifier)
{
    DesktopEntries* entries = desktopEntries_.get();
    WindowServer* windowServer = &windowServer_;
    // Not a coroutine of its own: g++ 12 with AddressSanitizer crashes compiling one here.
    return runOn(*worker_, [entries, windowServer, processIdentifier] {
        auto windows = [windowServer, processIdentifier] {
            DesktopEntries::WindowEvidence evidence;
            for (const ClientWindow& window : windowServer->clientWindows()) {
                if (window.processIdentifier != processIdentifier)
                    continue;
                if (!window.applicationId.isEmpty())
                    evidence.applicationIds.push_back(window.applicationId);
                if (!window.classInstance.isEmpty())
                    evidence.windowClasses.push_back(window.classInstance);
                if (!window.className.isEmpty())
                    evidence.windowClasses.push_back(window.className);
            }
            return evidence;
        };
        return entries->application(processIdentifier, windows);
    });
}

} // namespace vx
