#include "platform/accessibility/linux/AtSpiAccessibility.h"

#include "platform/accessibility/linux/AtSpiAttributeRead.h"

#include "core/config/BundleIdentifier.h"
#include "platform/accessibility/linux/AtSpiObserver.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/accessibility/linux/AtSpiRoles.h"
#include "platform/accessibility/linux/AtSpiSelectionWalk.h"
#include "platform/accessibility/linux/AtSpiText.h"
#include "platform/accessibility/linux/AtSpiWire.h"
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
#include <optional>
#include <vector>

namespace vx {

namespace P = AtSpiProtocol;
namespace R = AtSpiRoles;

namespace {

// The bus daemon's question for the process behind a connection, and the process its answer
// names (nothing for a failed or meaningless answer).
QDBusMessage processQuestion(const QString& service)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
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

} // namespace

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

std::shared_ptr<AtSpiWire> AtSpiAccessibility::wireFor(const QDBusConnection& bus)
{
    std::lock_guard lock(mutex_);
    if (!wire_ || !wire_->isConnected() || !bus_ || bus_->name() != bus.name())
        return nullptr;
    return wire_;
}

QCoro::Task<QList<QDBusMessage>> AtSpiAccessibility::send(QDBusConnection bus, QList<QDBusMessage> messages)
{
    callCount_ += quint64(messages.size());
    if (!messages.isEmpty())
        ++roundCount_;
    // The reads of elements go out on our own connection, the rest through QtDBus; all of them
    // before any answer is awaited.
    const std::shared_ptr<AtSpiWire> wire = wireFor(bus);
    QList<QDBusMessage> wired;
    std::vector<qsizetype> wiredAt;
    std::vector<QDBusPendingCall> calls;
    calls.reserve(size_t(messages.size()));
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (wire && AtSpiWire::carries(messages[i])) {
            wired.push_back(messages[i]);
            wiredAt.push_back(i);
        } else {
            calls.push_back(bus.asyncCall(messages[i], timeout_));
        }
    }
    std::optional<AtSpiWire::Batch> batch;
    if (!wired.isEmpty())
        batch = wire->ask(std::move(wired), timeout_);
    QList<QDBusMessage> replies(messages.size());
    auto call = calls.begin();
    auto wiredIt = wiredAt.cbegin();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (wiredIt != wiredAt.cend() && *wiredIt == i) {
            ++wiredIt;
            continue;
        }
        co_await *call;
        replies[i] = call->reply();
        noteDisconnection(replies[i]);
        ++call;
    }
    if (batch) {
        const QList<QDBusMessage> wiredReplies = co_await *batch;
        for (size_t k = 0; k < wiredAt.size(); ++k)
            replies[wiredAt[k]] = wiredReplies[qsizetype(k)];
    }
    co_return replies;
}

QCoro::Task<QDBusMessage> AtSpiAccessibility::sendOne(QDBusConnection bus, QDBusMessage message)
{
    if (AtSpiWire::carries(message)) {
        QList<QDBusMessage> one;
        one.push_back(std::move(message));
        const QList<QDBusMessage> replies = co_await send(std::move(bus), std::move(one));
        co_return replies.first();
    }
    ++callCount_;
    ++roundCount_;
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
        wire_.reset();
        co_return std::nullopt;
    }
    bus_ = connection;
    wire_ = AtSpiWire::connect(address);
    busMayBeDown_ = false;
    eventsRegistered_ = false;
    processes_.clear();
    toolkits_.clear();
    waitedFor_.clear();
    allProperties_.clear();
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

QCoro::Task<AtSpiAccessibility::Toolkit> AtSpiAccessibility::toolkitOf(QDBusConnection bus, QString service)
{
    {
        std::lock_guard lock(mutex_);
        if (auto it = toolkits_.constFind(service); it != toolkits_.cend())
            co_return Toolkit(*it);
    }
    const a11y::Element root(service, P::rootPath());
    QList<QDBusMessage> questions;
    questions.push_back(P::property(root, P::applicationInterface, "ToolkitName"));
    questions.push_back(P::property(root, P::applicationInterface, "Version"));
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    Toolkit toolkit;
    if (P::succeeded(replies[0]))
        toolkit.name = P::value(replies[0]).toString();
    if (P::succeeded(replies[1]))
        toolkit.version = P::value(replies[1]).toString();
    std::lock_guard lock(mutex_);
    toolkits_.insert(service, toolkit);
    co_return toolkit;
}

QCoro::Task<bool> AtSpiAccessibility::countsInUtf16(QDBusConnection bus, QString service)
{
    // Qt counts text offsets in UTF-16 units; GTK and the others count characters.
    const Toolkit toolkit = co_await toolkitOf(bus, std::move(service));
    co_return toolkit.name.compare(QStringLiteral("Qt"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<bool> AtSpiAccessibility::marksShowing(QDBusConnection bus, QString service)
{
    const Toolkit toolkit = co_await toolkitOf(bus, std::move(service));
    const bool gtk = toolkit.name.compare(QStringLiteral("GTK"), Qt::CaseInsensitive) == 0;
    co_return !(gtk && toolkit.version.section(u'.', 0, 0).toInt() >= 4);
}

QCoro::Task<bool> AtSpiAccessibility::insideDocument(QDBusConnection bus, a11y::Element element)
{
    QDBusMessage up = co_await sendOne(bus, P::property(element, P::accessibleInterface, "Parent"));
    for (int depth = 0; depth < 256; ++depth) {
        const auto parent = P::succeeded(up) ? P::reference(P::value(up), element.service()) : std::nullopt;
        if (!parent || parent->path() == P::rootPath())
            co_return false;
        QList<QDBusMessage> questions;
        questions.push_back(P::method(*parent, P::accessibleInterface, "GetRole"));
        questions.push_back(P::property(*parent, P::accessibleInterface, "Parent"));
        const QList<QDBusMessage> replies = co_await send(bus, questions);
        if (P::succeeded(replies[0]) && R::isDocument(P::value(replies[0]).toUInt()))
            co_return true;
        up = replies[1];
        element = *parent;
    }
    co_return false;
}

QCoro::Task<QList<a11y::Element>> AtSpiAccessibility::applications(QDBusConnection bus)
{
    const QDBusMessage reply =
        co_await sendOne(bus, P::method(a11y::Element(QLatin1String(P::registryService), P::rootPath()),
                                        P::accessibleInterface, "GetChildren"));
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
        enable.setArguments(
            {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(true))});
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
    const a11y::Value value = values->value(0, a11y::Value(a11y::ErrorCode::AttributeUnsupported));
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
        // A window just hidden (the floating chat as the shortcut brings it back) can still
        // claim to be active, with its field focused, until its toolkit hears otherwise.
        if (!R::has(*windowStates[i], R::Visible) && !R::has(*windowStates[i], R::Showing))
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
    // Below an element that manages its descendants (a spreadsheet's sheet claims two thousand
    // million cells) it goes only when it counts few: asking for those children freezes the
    // application.
    constexpr int kLimit = 5000;
    int visited = 0;
    QHash<QString, bool> marksShowing;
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
            // Unless it counts few children (Writer's page manages its paragraphs).
            bool enterable = !R::has(*states[i], R::ManagesDescendants);
            if (!enterable) {
                const QDBusMessage count =
                    co_await sendOne(bus, P::property(level[i], P::accessibleInterface, "ChildCount"));
                enterable = P::succeeded(count) && P::value(count).toLongLong() >= 0 && P::value(count).toLongLong() <= 4096;
            }
            if (R::has(*states[i], R::Focused)) {
                focused = level[i];
                frontier.clear();
                if (enterable)
                    frontier.push_back(level[i]);
                break;
            }
            bool shown = R::has(*states[i], R::Showing);
            if (!shown && R::has(*states[i], R::Visible)) {
                const QString service = level[i].service();
                if (!marksShowing.contains(service))
                    marksShowing.insert(service, co_await this->marksShowing(bus, service));
                shown = !marksShowing.value(service);
            }
            if (shown && enterable)
                frontier.push_back(level[i]);
        }
    }
    if (!focused)
        co_return a11y::Result<a11y::Value>(a11y::ErrorCode::NoValue);
    const a11y::Element holder = co_await selectionHolder(bus, *focused);
    co_return a11y::Result<a11y::Value>(a11y::Value(holder));
}

QCoro::Task<QList<std::pair<qint64, a11y::Element>>> AtSpiAccessibility::linkedObjects(QDBusConnection bus,
                                                                                       a11y::Element element, int limit)
{
    QList<QDBusMessage> questions;
    questions.push_back(P::method(element, P::hypertextInterface, "GetNLinks"));
    QList<QDBusMessage> replies = co_await send(bus, questions);
    const int count = P::succeeded(replies[0]) ? qMin(P::value(replies[0]).toInt(), limit) : 0;
    if (count <= 0)
        co_return {};
    questions.clear();
    for (int i = 0; i < count; ++i)
        questions.push_back(P::method(element, P::hypertextInterface, "GetLink", {i}));
    replies = co_await send(bus, questions);
    QList<a11y::Element> links;
    for (const QDBusMessage& reply : std::as_const(replies))
        if (const auto link = P::succeeded(reply) ? P::reference(P::value(reply), element.service()) : std::nullopt)
            links.push_back(*link);
    questions.clear();
    for (const a11y::Element& link : std::as_const(links)) {
        questions.push_back(P::property(link, P::hyperlinkInterface, "StartIndex"));
        questions.push_back(P::method(link, P::hyperlinkInterface, "GetObject", {0}));
    }
    replies = co_await send(bus, questions);
    QList<std::pair<qint64, a11y::Element>> placed;
    for (qsizetype i = 0; i + 1 < replies.size(); i += 2) {
        const auto object =
            P::succeeded(replies[i + 1]) ? P::reference(P::value(replies[i + 1]), element.service()) : std::nullopt;
        if (P::succeeded(replies[i]) && object)
            placed.push_back({P::value(replies[i]).toLongLong(), *object});
    }
    co_return placed;
}

QCoro::Task<a11y::Element> AtSpiAccessibility::selectionHolder(QDBusConnection bus, a11y::Element element)
{
    // A document's text stands for each child by a placeholder; its selection (or caret) on a
    // placeholder lies in that child. Down as long as that is so; a selection over more than
    // one placeholder spans several children, and the element holding them is its holder.
    const a11y::Element focused = element;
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
        const std::optional<qint64> count =
            P::succeeded(replies[2]) ? std::optional<qint64>(P::value(replies[2]).toLongLong()) : std::nullopt;
        const AtSpiText::OffsetUnit usual = co_await countsInUtf16(bus, element.service())
                                                ? AtSpiText::OffsetUnit::Utf16
                                                : AtSpiText::OffsetUnit::CodePoints;
        const AtSpiText::ElementText text(raw, AtSpiText::offsetUnit(raw, count, usual), false);
        const qint64 at = text.rawIndex(*start);
        if (at >= raw.size() || raw.at(at) != QChar(AtSpiText::kPlaceholder) || *end - *start > 1)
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
    if (element == focused) {
        if (const auto document = co_await documentSpannedFrom(bus, element))
            co_return *document;
    }
    co_return element;
}

QCoro::Task<std::optional<a11y::Element>> AtSpiAccessibility::documentSpannedFrom(QDBusConnection bus, a11y::Element element)
{
    // Only a selection that reaches an end of the paragraph's text goes on into another.
    QList<QDBusMessage> questions;
    questions.push_back(P::method(element, P::accessibleInterface, "GetRole"));
    questions.push_back(P::method(element, P::textInterface, "GetNSelections"));
    questions.push_back(P::method(element, P::textInterface, "GetSelection", {0}));
    questions.push_back(P::property(element, P::textInterface, "CharacterCount"));
    questions.push_back(P::property(element, P::accessibleInterface, "Parent"));
    QList<QDBusMessage> replies = co_await send(bus, questions);
    if (!P::succeeded(replies[0]) || R::isDocument(P::value(replies[0]).toUInt()) || !P::succeeded(replies[1])
        || P::value(replies[1]).toInt() < 1 || !P::succeeded(replies[2]) || !P::succeeded(replies[3]))
        co_return std::nullopt;
    const qint64 a = replies[2].arguments().value(0).toLongLong();
    const qint64 b = replies[2].arguments().value(1).toLongLong();
    const qint64 count = P::value(replies[3]).toLongLong();
    if (a == b || (qMin(a, b) > 0 && qMax(a, b) < count))
        co_return std::nullopt;
    // Up to the document the paragraph lies in (a cell's paragraph lies a few levels down).
    QDBusMessage up = replies[4];
    for (int depth = 0; depth < 6; ++depth) {
        const auto parent = P::succeeded(up) ? P::reference(P::value(up), element.service()) : std::nullopt;
        if (!parent || parent->path() == P::rootPath())
            co_return std::nullopt;
        questions.clear();
        questions.push_back(P::method(*parent, P::accessibleInterface, "GetRole"));
        questions.push_back(P::property(*parent, P::accessibleInterface, "Parent"));
        replies = co_await send(bus, questions);
        if (P::succeeded(replies[0]) && R::isDocument(P::value(replies[0]).toUInt())) {
            AtSpiSelectionWalk walk(*this, bus);
            if (co_await walk.holdersBelow(*parent, 2) >= 2)
                co_return parent;
            co_return std::nullopt;
        }
        up = replies[1];
    }
    co_return std::nullopt;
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
    if (element.isSystemWide())
        co_return co_await systemWideValues(*connection, std::move(attributes));
    AtSpiAttributeRead read(*this, *connection, std::move(element), std::move(attributes));
    co_return co_await read.read();
}

QCoro::Task<a11y::Result<QList<a11y::Value>>> AtSpiAccessibility::systemWideValues(QDBusConnection bus,
                                                                                   QStringList attributes)
{
    QList<a11y::Value> values;
    for (const QString& attribute : std::as_const(attributes)) {
        if (attribute == u"role") {
            values.push_back(a11y::Value(QStringLiteral("AXSystemWide")));
        } else if (attribute == u"focusedElement") {
            const auto focused = co_await focusedElement(bus, std::nullopt);
            values.push_back(focused ? focused.value() : a11y::Value(focused.error()));
        } else {
            values.push_back(a11y::Value(a11y::ErrorCode::AttributeUnsupported));
        }
    }
    co_return a11y::Result<QList<a11y::Value>>(std::move(values));
}

std::optional<QString> AtSpiAccessibility::knownRoleName(const QString& service, uint role)
{
    std::lock_guard lock(mutex_);
    auto it = roleNames_.constFind(service + u'\n' + QString::number(role));
    return it == roleNames_.cend() ? std::nullopt : std::optional<QString>(*it);
}

void AtSpiAccessibility::rememberRoleName(const QString& service, uint role, const QString& name)
{
    std::lock_guard lock(mutex_);
    roleNames_.insert(service + u'\n' + QString::number(role), name);
}

bool AtSpiAccessibility::idsLeftEmpty(const QString& service)
{
    std::lock_guard lock(mutex_);
    return emptyIds_.value(service) >= kEmptyIdsBeforeSkipping;
}

bool AtSpiAccessibility::firstWaitFor(const a11y::Element& element)
{
    std::lock_guard lock(mutex_);
    if (waitedFor_.contains(element))
        return false;
    waitedFor_.insert(element);
    return true;
}

void AtSpiAccessibility::noteAccessibleId(const QString& service, bool empty)
{
    std::lock_guard lock(mutex_);
    int& count = emptyIds_[service];
    // One id set anywhere means the toolkit sets them: never stop asking then.
    if (count >= 0)
        count = empty ? count + 1 : -1;
}

std::shared_ptr<const AtSpiTreeSnapshot> AtSpiAccessibility::snapshotOf(const QString& service)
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
    QDBusMessage question =
        QDBusMessage::createMethodCall(root.service(), QStringLiteral("/org/a11y/atspi/cache"),
                                       QStringLiteral("org.a11y.atspi.Cache"), QStringLiteral("GetItems"));
    const QDBusMessage reply = co_await sendOne(*connection, question);
    const QString service = root.service();
    std::shared_ptr<AtSpiTreeSnapshot> snapshot = AtSpiTreeSnapshot::fromCacheItems(reply, service);
    // Without a cache the snapshot still keeps what the traversal learns on the way.
    if (!snapshot)
        snapshot = std::make_shared<AtSpiTreeSnapshot>();
    // Chromium's bridge fills its cache once, when a client first listens to its events: a page
    // loaded later (as when a screen reader runs before the browser starts) is not in it. Its
    // search of the tree then tells each element's kind for the whole window at once. (Only
    // Chromium's: a search walks every child, and an office suite's sheet has billions.)
    if (!snapshot->children.contains(root.path()) && (co_await toolkitOf(*connection, service)).name == u"Chromium")
        co_await sortTree(*connection, root, *snapshot);
    {
        std::lock_guard lock(mutex_);
        snapshots_.insert(service, snapshot);
    }
    co_return std::static_pointer_cast<const void>(std::shared_ptr<const AtSpiTreeSnapshot>(snapshot));
}

QCoro::Task<void> AtSpiAccessibility::sortTree(QDBusConnection bus, a11y::Element window, AtSpiTreeSnapshot& snapshot)
{
    // What the mapping reads of an element: its role (one question per bit of its number), the
    // states it tests and the interfaces it looks for. The whole tree goes first: what is made
    // after it stays unsorted and is asked as before.
    static const QList<uint> states = {R::Active,  R::Busy,          R::Checked,           R::Editable, R::Enabled,
                                       R::Focused, R::Indeterminate, R::MultiLine,         R::Selected, R::Sensitive,
                                       R::Showing, R::Visible,       R::ManagesDescendants};
    static const QList<std::pair<const char*, const char*>> interfaces = {
        {"component", P::componentInterface}, {"text", P::textInterface},         {"hypertext", P::hypertextInterface},
        {"value", P::valueInterface},         {"document", P::documentInterface}, {"table", P::tableInterface},
        {"selection", P::selectionInterface},
    };
    constexpr int kRoleBits = 8;
    QList<QDBusMessage> questions;
    questions.push_back(P::matches(window, {}, {}, {}, kMaxSorted));
    for (int bit = 0; bit < kRoleBits; ++bit) {
        QList<uint> roles;
        for (uint role = 1; role < (1u << kRoleBits); ++role)
            if (role & (1u << bit))
                roles.push_back(role);
        questions.push_back(P::matches(window, {}, roles, {}, 0));
    }
    for (uint state : states)
        questions.push_back(P::matches(window, {state}, {}, {}, 0));
    for (const auto& interface : interfaces)
        questions.push_back(P::matches(window, {}, {}, {QLatin1String(interface.first)}, 0));
    // The whole tree first, and the rest only for a tree small enough.
    const QDBusMessage all = co_await sendOne(bus, questions.takeFirst());
    if (!P::succeeded(all))
        co_return;
    const QList<a11y::Element> elements = P::references(P::value(all), window.service());
    if (elements.isEmpty() || elements.size() >= kMaxSorted)
        co_return;
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    for (const QDBusMessage& reply : replies)
        if (!P::succeeded(reply))
            co_return;
    QHash<QString, AtSpiTreeSnapshot::Kind> kinds;
    for (const a11y::Element& element : elements)
        if (element.service() == window.service())
            kinds.insert(element.path(), AtSpiTreeSnapshot::Kind{0, 0, {QLatin1String(P::accessibleInterface)}});
    qsizetype next = 0;
    auto each = [&](const std::function<void(AtSpiTreeSnapshot::Kind&)>& mark) {
        for (const a11y::Element& element : P::references(P::value(replies[next]), window.service()))
            if (auto it = kinds.find(element.path()); it != kinds.end())
                mark(*it);
        ++next;
    };
    for (int bit = 0; bit < kRoleBits; ++bit)
        each([bit](AtSpiTreeSnapshot::Kind& kind) { kind.role |= 1u << bit; });
    for (uint state : states)
        each([state](AtSpiTreeSnapshot::Kind& kind) { kind.states |= quint64(1) << state; });
    for (const auto& interface : interfaces)
        each([&interface](AtSpiTreeSnapshot::Kind& kind) { kind.interfaces.push_back(QLatin1String(interface.second)); });
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        if (!snapshot.items.contains(it.key()))
            snapshot.kinds.insert(it.key(), it.value());
}

std::optional<bool> AtSpiAccessibility::answersAllProperties(const QString& service)
{
    std::lock_guard lock(mutex_);
    auto it = allProperties_.constFind(service);
    return it == allProperties_.cend() ? std::nullopt : std::optional<bool>(*it);
}

void AtSpiAccessibility::noteAllProperties(const QString& service, bool answers)
{
    std::lock_guard lock(mutex_);
    allProperties_.insert(service, answers);
}

QCoro::Task<a11y::Result<quint32>> AtSpiAccessibility::windowNumber(a11y::Element element)
{
    using Result = a11y::Result<quint32>;
    if (element.isNull() || element.isSystemWide())
        co_return Result(a11y::ErrorCode::IllegalArgument);
    const auto connection = co_await bus();
    if (!connection)
        co_return Result(a11y::ErrorCode::CannotComplete);
    const auto window = co_await copyAttributeValue(element, QStringLiteral("window"));
    if (!window)
        co_return Result(window.error() == a11y::ErrorCode::NoValue ? a11y::ErrorCode::CannotComplete : window.error());
    const auto client = co_await clientWindowOf(*connection, *window->element(), std::nullopt);
    if (!client)
        co_return Result(client.error());
    co_return Result(client->id);
}

QCoro::Task<QList<ClientWindow>> AtSpiAccessibility::clientWindows()
{
    // (A named closure: g++ 12 destroys a closure written inside co_await twice.)
    auto list = [this] { return windowServer_.clientWindows(); };
    co_return co_await runOn(*worker_, std::move(list));
}

QCoro::Task<a11y::Result<ClientWindow>> AtSpiAccessibility::clientWindowOf(QDBusConnection bus, a11y::Element window,
                                                                           std::optional<QString> title)
{
    using Result = a11y::Result<ClientWindow>;
    // The window server's list is read on the worker while the application answers; the
    // window's frame and, when not given, its title are asked together.
    auto listing = clientWindows();
    QList<QDBusMessage> questions;
    questions.push_back(P::method(window, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))}));
    if (!title)
        questions.push_back(P::property(window, P::accessibleInterface, "Name"));
    const QList<QDBusMessage> replies = co_await send(bus, questions);
    const QList<ClientWindow> all = co_await listing;
    if (!title) {
        if (!P::succeeded(replies[1]))
            co_return Result(P::errorFor(replies[1]));
        title = P::value(replies[1]).toString();
    }
    const auto pid = co_await connectionProcess(bus, window.service());
    if (!pid)
        co_return Result(a11y::ErrorCode::CannotComplete);
    const std::optional<a11y::Rect> frame = P::succeeded(replies[0]) ? P::rect(P::value(replies[0])) : std::nullopt;
    const qint32 owner = *pid;
    QList<ClientWindow> candidates;
    for (const ClientWindow& candidate : all)
        if (candidate.processIdentifier == owner)
            candidates.push_back(candidate);
    // By process, then by title, then by geometry.
    if (candidates.size() > 1 && !title->isEmpty()) {
        QList<ClientWindow> titled;
        for (const ClientWindow& candidate : std::as_const(candidates))
            if (candidate.title == *title)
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
        co_return Result(a11y::ErrorCode::CannotComplete);
    co_return Result(candidates.first());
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
        "object:state-changed",
        "object:property-change",
        "object:text-changed",
        "object:text-caret-moved",
        "object:text-selection-changed",
        "object:children-changed",
        "object:selection-changed",
        "object:row-inserted",
        "object:row-deleted",
        "object:row-reordered",
        "object:bounds-changed",
        "object:visible-data-changed",
        "object:model-changed",
        "window:activate",
        "window:create",
        "window:destroy",
        "window:close",
        "window:move",
        "window:resize",
    };
    QList<QDBusMessage> registrations;
    for (const char* event : events) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QLatin1String(P::registryService), QStringLiteral("/org/a11y/atspi/registry"),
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

QCoro::Task<a11y::Result<std::shared_ptr<a11y::Observer>>>
AtSpiAccessibility::createObserver(qint32 processIdentifier, a11y::Observer::Callback callback)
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
