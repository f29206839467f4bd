// Our own connection for the questions asked of every element, against QtDBus on the same
// private accessibility bus and the fixture application.
#include "platform/accessibility/linux/AtSpiWire.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoroDBusPendingCall>
#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QSet>

using namespace vx;
namespace P = vx::AtSpiProtocol;

namespace {

QString accessibilityBusAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    return reply.arguments().value(0).toString();
}

QCoro::Task<QList<QDBusMessage>> askOn(AtSpiWire& wire, QList<QDBusMessage> questions, int timeoutMs)
{
    co_return co_await wire.ask(std::move(questions), timeoutMs);
}

// Asked while the event loop runs: the replying objects of these tests live on this thread.
QCoro::Task<QDBusMessage> askOnQt(QDBusConnection bus, QDBusMessage question)
{
    QDBusPendingCall call = bus.asyncCall(question, 5000);
    co_await call;
    co_return call.reply();
}

// Takes every call to its objects and never answers.
class Silent final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override
    {
        ++taken;
        return true;
    }
    int taken = 0;
};

// Answers every call with the same reply, whatever was asked.
class Liar final : public QDBusVirtualObject {
public:
    explicit Liar(QVariant answer) : answer_(std::move(answer)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        return connection.send(message.createReply(answer_));
    }

private:
    QVariant answer_;
};

class AtSpiWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.isReady());
        address = accessibilityBusAddress();
        ASSERT_FALSE(address.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] {
            auto found = QCoro::waitFor(accessibility.applicationElement(fixture.processIdentifier()));
            if (found)
                application = *found;
            return bool(found);
        }));
        const auto windows = QCoro::waitFor(accessibility.copyAttributeValue(application, QStringLiteral("windows")));
        ASSERT_TRUE(windows && !windows->list()->isEmpty());
        window = *windows->list()->first().element();
        const auto children = QCoro::waitFor(accessibility.copyAttributeValue(window, QStringLiteral("children")));
        ASSERT_TRUE(children);
        for (const a11y::Value& child : *children->list())
            windowChildren.push_back(*child.element());
        ASSERT_FALSE(windowChildren.isEmpty());
    }

    test::A11yFixture fixture;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    QString address;
    a11y::Element application;
    a11y::Element window;
    QList<a11y::Element> windowChildren;
};

// What each of the readers' decoders makes of a reply, so two replies compare as the readers
// see them (QtDBus gives structures and lists as QDBusArgument, our connection as plain values).
QStringList decoded(const QDBusMessage& reply)
{
    if (!P::succeeded(reply))
        return {QStringLiteral("error %1").arg(reply.errorName())};
    QStringList seen;
    const QString service = QStringLiteral("default");
    for (qsizetype i = 0; i < reply.arguments().size(); ++i) {
        QVariant value = reply.arguments()[i];
        if (i == 0)
            value = P::value(reply);
        const bool structured = value.userType() == qMetaTypeId<QDBusArgument>() || value.userType() >= QMetaType::User
                                || value.userType() == QMetaType::QRect;
        QStringList references;
        for (const a11y::Element& element : P::references(value, service))
            references << element.service() + element.path();
        const auto reference = P::reference(value, service);
        const auto rect = P::rect(value);
        QStringList map;
        const QMap<QString, QString> attributes = P::stringMap(value);
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            map << it.key() + QLatin1Char('=') + it.value();
        seen << QStringLiteral("value %1 %2")
                    .arg(structured ? QString() : QString::fromLatin1(value.typeName()),
                         structured ? QString() : value.toString())
             << QStringLiteral("reference %1").arg(reference ? reference->service() + reference->path() : QString())
             << QStringLiteral("references %1 null %2").arg(references.join(u',')).arg(P::nullReferences(value))
             << QStringLiteral("states %1").arg(P::states(value))
             << QStringLiteral("rect %1").arg(
                    rect ? QStringLiteral("%1 %2 %3 %4").arg(rect->x).arg(rect->y).arg(rect->width).arg(rect->height)
                         : QString())
             << QStringLiteral("map %1").arg(map.join(u','))
             << QStringLiteral("list %1").arg(structured && value.userType() != qMetaTypeId<QDBusArgument>()
                                                  ? QString()
                                                  : P::stringList(value).join(u','));
    }
    return seen;
}

} // namespace

TEST_F(AtSpiWireTest, AnswersAsQtDBusDoesForEveryKindOfReply)
{
    const std::unique_ptr<AtSpiWire> wire = AtSpiWire::connect(address);
    ASSERT_TRUE(wire);
    QDBusConnection qt = QDBusConnection::connectToBus(address, QStringLiteral("wire-test"));
    ASSERT_TRUE(qt.isConnected());

    // Every read the readers make, of the window, its children and theirs, and of an object or a
    // bus name that is not there; an element lacking an interface answers with an error. (Not a
    // table's cell out of its bounds: Qt's lists end the application for that.)
    QList<a11y::Element> elements = {window};
    for (const a11y::Element& child : std::as_const(windowChildren)) {
        elements.push_back(child);
        const auto grandchildren = QCoro::waitFor(accessibility.copyAttributeValue(child, QStringLiteral("children")));
        for (const a11y::Value& grandchild :
             grandchildren ? grandchildren->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
            elements.push_back(*grandchild.element());
    }
    elements.push_back(a11y::Element(window.service(), QStringLiteral("/org/a11y/atspi/accessible/no_such_object")));
    elements.push_back(a11y::Element(QStringLiteral(":1.99999"), window.path()));
    QList<QDBusMessage> questions;
    for (const a11y::Element& element : std::as_const(elements)) {
        questions += {
            P::method(element, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))}),
            P::method(element, P::textInterface, "GetText", {0, -1}),
            P::method(element, P::textInterface, "GetText", {1, 3}),
            P::method(element, P::textInterface, "GetSelection", {0}),
            P::method(element, P::textInterface, "GetNSelections"),
            P::method(element, P::accessibleInterface, "GetRole"),
            P::method(element, P::accessibleInterface, "GetState"),
            P::method(element, P::accessibleInterface, "GetInterfaces"),
            P::method(element, P::accessibleInterface, "GetChildren"),
            P::method(element, P::accessibleInterface, "GetAttributes"),
            P::method(element, P::accessibleInterface, "GetLocalizedRoleName"),
            P::method(element, P::accessibleInterface, "GetIndexInParent"),
            P::method(element, P::accessibleInterface, "GetChildAtIndex", {0}),
            P::property(element, P::accessibleInterface, "Name"),
            P::property(element, P::accessibleInterface, "Description"),
            P::property(element, P::accessibleInterface, "Parent"),
            P::property(element, P::accessibleInterface, "ChildCount"),
            P::property(element, P::textInterface, "CharacterCount"),
            P::property(element, P::valueInterface, "CurrentValue"),
            P::method(element, P::selectionInterface, "GetSelectedChild", {0}),
        };
    }

    const QList<QDBusMessage> wired = QCoro::waitFor(askOn(*wire, questions, 5000));
    ASSERT_EQ(wired.size(), questions.size());
    QSet<QString> answered;
    int errors = 0;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4")
                         .arg(i)
                         .arg(questions[i].member(), questions[i].arguments().value(1).toString(), questions[i].path())
                         .toStdString());
        ASSERT_TRUE(AtSpiWire::carries(questions[i]));
        const QDBusMessage expected = qt.call(questions[i]);
        EXPECT_EQ(decoded(wired[i]), decoded(expected));
        if (P::succeeded(expected))
            answered.insert(questions[i].member()
                            + (questions[i].member() == u"Get" ? questions[i].arguments().value(1).toString() : QString()));
        else
            ++errors;
    }
    // Every shape of answer was met: rectangles, texts, numbers, states, string lists and maps,
    // references alone and in lists, properties of each. (The fixture has no value to read and
    // no list item selected.)
    for (const char* member :
         {"GetExtents", "GetText", "GetSelection", "GetNSelections", "GetRole", "GetState", "GetInterfaces", "GetChildren",
          "GetAttributes", "GetLocalizedRoleName", "GetIndexInParent", "GetChildAtIndex", "GetName", "GetDescription",
          "GetParent", "GetChildCount", "GetCharacterCount"})
        EXPECT_TRUE(answered.contains(QLatin1String(member))) << member;
    EXPECT_GE(errors, 2 * 20);
    QDBusConnection::disconnectFromBus(QStringLiteral("wire-test"));
}

TEST_F(AtSpiWireTest, CarriesOnlyTheReadsOfElements)
{
    const struct {
        QDBusMessage question;
        bool carried;
    } table[] = {
        {P::method(window, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))}), true},
        {P::method(window, P::textInterface, "GetText", {0, -1}), true},
        {P::method(window, P::accessibleInterface, "GetChildren"), true},
        {P::property(window, P::accessibleInterface, "Name"), true},
        {P::method(window, P::tableInterface, "GetAccessibleAt", {0, 0}), true},
        // Writes, searches, the tree snapshot, other members and arguments of other types go
        // through QtDBus.
        {P::method(window, P::editableTextInterface, "SetTextContents", {QStringLiteral("x")}), false},
        {P::matches(window, {}, {}, {}, 0), false},
        {P::method(window, "org.a11y.atspi.Cache", "GetItems"), false},
        {P::allProperties(window, P::accessibleInterface), false},
        {P::method(window, P::componentInterface, "GetPosition", {QVariant::fromValue(uint(0))}), false},
        {P::method(window, P::componentInterface, "GetExtents", {2.5}), false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.question.member().toStdString());
        EXPECT_EQ(AtSpiWire::carries(row.question), row.carried);
    }
}

TEST_F(AtSpiWireTest, AQuestionUnansweredInTimeOrWhenTheConnectionEndsGetsItsError)
{
    QDBusConnection responder = QDBusConnection::connectToBus(address, QStringLiteral("wire-test-silent"));
    ASSERT_TRUE(responder.isConnected());
    Silent silent;
    ASSERT_TRUE(responder.registerVirtualObject(QStringLiteral("/silent"), &silent, QDBusConnection::SubPath));
    const a11y::Element element(responder.baseService(), QStringLiteral("/silent/element"));
    const QDBusMessage question = P::method(element, P::textInterface, "GetText", {0, -1});

    // Nobody answers within the time given.
    std::unique_ptr<AtSpiWire> wire = AtSpiWire::connect(address);
    ASSERT_TRUE(wire);
    const QList<QDBusMessage> late = QCoro::waitFor(askOn(*wire, {question}, 200));
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(late[0].errorName(), QStringLiteral("org.freedesktop.DBus.Error.NoReply"));
    EXPECT_EQ(P::errorFor(late[0]), a11y::ErrorCode::CannotComplete);

    // The connection ends while a question waits: its awaiter still gets an answer.
    QCoro::Task<QList<QDBusMessage>> waiting = askOn(*wire, {question, question}, 60000);
    ASSERT_TRUE(test::waitUntil([&] { return silent.taken == 3; }));
    wire.reset();
    const QList<QDBusMessage> ended = QCoro::waitFor(std::move(waiting));
    ASSERT_EQ(ended.size(), 2);
    for (const QDBusMessage& reply : ended)
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.Disconnected"));
    responder.unregisterObject(QStringLiteral("/silent"), QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("wire-test-silent"));
}

TEST_F(AtSpiWireTest, AnswersOfAnotherShapeThanAskedAreDecodedAlikeWithoutACrash)
{
    // An application may answer anything: each decoder reads only its own shape, from QtDBus
    // as from our connection, rather than end our process.
    QDBusConnection responder = QDBusConnection::connectToBus(address, QStringLiteral("wire-test-liar"));
    ASSERT_TRUE(responder.isConnected());
    QDBusConnection qt = QDBusConnection::connectToBus(address, QStringLiteral("wire-test"));
    const std::unique_ptr<AtSpiWire> wire = AtSpiWire::connect(address);
    ASSERT_TRUE(wire);
    const QVariant shapes[] = {QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}),
                               QVariant::fromValue(QList<uint>{1, 2}), QVariant(QStringLiteral("text")),
                               QVariant::fromValue(QDBusVariant(QVariant(7)))};
    for (const QVariant& shape : shapes) {
        SCOPED_TRACE(shape.typeName());
        Liar liar(shape);
        ASSERT_TRUE(responder.registerVirtualObject(QStringLiteral("/liar"), &liar, QDBusConnection::SubPath));
        const a11y::Element element(responder.baseService(), QStringLiteral("/liar/element"));
        const QDBusMessage questions[] = {P::method(element, P::accessibleInterface, "GetState"),
                                          P::method(element, P::accessibleInterface, "GetAttributes"),
                                          P::method(element, P::accessibleInterface, "GetInterfaces"),
                                          P::method(element, P::accessibleInterface, "GetChildren"),
                                          P::property(element, P::accessibleInterface, "Parent")};
        for (const QDBusMessage& question : questions) {
            const QDBusMessage viaQt = QCoro::waitFor(askOnQt(qt, question));
            const QList<QDBusMessage> viaWire = QCoro::waitFor(askOn(*wire, {question}, 5000));
            ASSERT_TRUE(P::succeeded(viaQt));
            EXPECT_EQ(decoded(viaWire.first()), decoded(viaQt));
            EXPECT_TRUE(P::references(P::value(viaWire.first()), QString()).isEmpty());
            EXPECT_FALSE(P::reference(P::value(viaWire.first()), QString()));
        }
        responder.unregisterObject(QStringLiteral("/liar"), QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("wire-test"));
    QDBusConnection::disconnectFromBus(QStringLiteral("wire-test-liar"));
}
