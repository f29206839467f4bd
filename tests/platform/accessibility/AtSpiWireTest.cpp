// Our own connection for the questions asked of every element, against QtDBus on the same
// private accessibility bus and the fixture application.
#include "platform/accessibility/linux/AtSpiWire.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/AtSpiProtocol.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusVirtualObject>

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

} // namespace

TEST_F(AtSpiWireTest, AnswersAsQtDBusDoesForEveryKindOfReply)
{
    const std::unique_ptr<AtSpiWire> wire = AtSpiWire::connect(address);
    ASSERT_TRUE(wire);
    QDBusConnection qt = QDBusConnection::connectToBus(address, QStringLiteral("wire-test"));
    ASSERT_TRUE(qt.isConnected());

    const auto extents = [](const a11y::Element& element) {
        return P::method(element, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))});
    };
    const auto text = [](const a11y::Element& element, int start, int end) {
        return P::method(element, P::textInterface, "GetText", {start, end});
    };
    const a11y::Element missing(window.service(), QStringLiteral("/org/a11y/atspi/accessible/no_such_object"));
    const a11y::Element nobody(QStringLiteral(":1.99999"), window.path());
    // Frames, texts (whole and in part) of every child, and the errors: an interface the
    // element lacks, an object or a bus name that is not there.
    QList<QDBusMessage> questions = {extents(window), text(window, 0, -1), extents(missing), text(missing, 0, -1),
                                     extents(nobody)};
    for (const a11y::Element& child : std::as_const(windowChildren))
        questions += {extents(child), text(child, 0, -1), text(child, 1, 3)};

    const QList<QDBusMessage> wired = QCoro::waitFor(askOn(*wire, questions, 5000));
    ASSERT_EQ(wired.size(), questions.size());
    int rects = 0, texts = 0, errors = 0;
    for (qsizetype i = 0; i < questions.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(i).arg(questions[i].member(), questions[i].path()).toStdString());
        ASSERT_TRUE(AtSpiWire::carries(questions[i]));
        const QDBusMessage expected = qt.call(questions[i]);
        ASSERT_EQ(P::succeeded(wired[i]), P::succeeded(expected));
        if (!P::succeeded(expected)) {
            ++errors;
            EXPECT_EQ(wired[i].errorName(), expected.errorName());
            EXPECT_EQ(P::errorFor(wired[i]), P::errorFor(expected));
        } else if (questions[i].member() == u"GetExtents") {
            ++rects;
            ASSERT_TRUE(P::rect(P::value(expected)));
            EXPECT_EQ(P::rect(P::value(wired[i])), P::rect(P::value(expected)));
        } else {
            ++texts;
            EXPECT_EQ(P::value(wired[i]).toString(), P::value(expected).toString());
        }
    }
    // Every kind of answer was met.
    EXPECT_GT(rects, 1);
    EXPECT_GT(texts, 1);
    EXPECT_GE(errors, 4);
    QDBusConnection::disconnectFromBus(QStringLiteral("wire-test"));
}

TEST_F(AtSpiWireTest, CarriesOnlyTheQuestionsItAnswers)
{
    const struct {
        QDBusMessage question;
        bool carried;
    } table[] = {
        {P::method(window, P::componentInterface, "GetExtents", {QVariant::fromValue(uint(0))}), true},
        {P::method(window, P::textInterface, "GetText", {0, -1}), true},
        // Arguments of other types, other members and interfaces go through QtDBus.
        {P::method(window, P::componentInterface, "GetExtents", {0}), false},
        {P::method(window, P::textInterface, "GetText", {0}), false},
        {P::method(window, P::componentInterface, "GetPosition", {QVariant::fromValue(uint(0))}), false},
        {P::method(window, P::accessibleInterface, "GetChildren"), false},
        {P::property(window, P::accessibleInterface, "Name"), false},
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
