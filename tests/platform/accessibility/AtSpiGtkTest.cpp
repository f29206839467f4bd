// The AT-SPI backend reading a GTK 3 application that is not ours (gtk3-widget-factory from
// gtk-3-examples), as it reads a user's desktop.
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/AtSpiTreeSnapshot.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/desktop-apps/DesktopApplication.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <climits>

using namespace vx;
using vx::test::DesktopApplication;

namespace {

class AtSpiGtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { factory = new DesktopApplication(QStringLiteral("gtk3-widget-factory")); }
    static void TearDownTestSuite()
    {
        delete factory;
        factory = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(factory->isRunning()) << "gtk3-widget-factory (package gtk-3-examples) is needed";
        const auto found = factory->waitForWindow(accessibility);
        ASSERT_TRUE(found);
        application = found->first;
        window = found->second;
    }

    QList<a11y::Element> children(const a11y::Element& element)
    {
        QList<a11y::Element> result;
        const auto value = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("children")));
        for (const a11y::Value& item : value ? value->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
            result.push_back(*item.element());
        return result;
    }

    static inline DesktopApplication* factory = nullptr;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    a11y::Element application;
    a11y::Element window;
};

} // namespace

TEST_F(AtSpiGtkTest, FindsTheWindowOfADeepElementInOneRound)
{
    // The deepest element, breadth first.
    a11y::Element deep = window;
    int depth = 0;
    QList<a11y::Element> level{window};
    while (depth < 50) {
        QList<a11y::Element> below;
        for (const a11y::Element& element : std::as_const(level))
            below += children(element);
        if (below.isEmpty())
            break;
        level = below;
        deep = below.first();
        ++depth;
    }
    ASSERT_GE(depth, 5);
    const quint64 before = accessibility.callCount();
    const auto owner = QCoro::waitFor(accessibility.copyAttributeValue(deep, QStringLiteral("window")));
    const quint64 calls = accessibility.callCount() - before;
    RecordProperty("calls", int(calls));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->element(), window);
    // The element's parent and the application's windows, whatever the depth.
    EXPECT_LE(calls, 3u) << "at depth " << depth;
}

TEST_F(AtSpiGtkTest, HiddenPagesAndClosedMenusAreNoChildren)
{
    // GTK keeps hidden stack pages and closed combo-box menus in the tree, off screen at
    // INT_MIN; none of them may be reached.
    QList<a11y::Element> frontier{window};
    int reached = 0;
    QStringList offScreen;
    while (!frontier.isEmpty() && reached < 5000) {
        const a11y::Element element = frontier.takeFirst();
        ++reached;
        const auto frame = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("frame")));
        if (frame && frame->rect() && (frame->rect()->x < -100000 || frame->rect()->y < -100000)) {
            const auto role = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("role")));
            offScreen.push_back(role && role->text() ? *role->text() : QStringLiteral("?"));
        }
        frontier += children(element);
    }
    EXPECT_GT(reached, 50);
    EXPECT_TRUE(offScreen.isEmpty()) << offScreen.size() << " of " << reached << " off screen, first "
                                     << offScreen.value(0).toStdString();
}

TEST_F(AtSpiGtkTest, LabelsReadTheirTextAsValueAndButtonsTheirNameAsTitle)
{
    int labels = 0;
    int buttons = 0;
    QList<a11y::Element> frontier{window};
    const QStringList names = {QStringLiteral("role"), QStringLiteral("title"), QStringLiteral("value")};
    for (int reached = 0; !frontier.isEmpty() && reached < 3000; ++reached) {
        const a11y::Element element = frontier.takeFirst();
        const auto values = QCoro::waitFor(accessibility.copyMultipleAttributeValues(element, names));
        if (values && (*values)[0].text() == u"AXStaticText" && (*values)[2].text() && !(*values)[2].text()->isEmpty()) {
            ++labels;
            // Static text's name is its value, never its title.
            EXPECT_EQ((*values)[1].error(), a11y::ErrorCode::NoValue) << (*values)[2].text()->toStdString();
        }
        if (values && (*values)[0].text() == u"AXButton" && (*values)[1].text())
            ++buttons;
        frontier += children(element);
    }
    EXPECT_GT(labels, 5);
    EXPECT_GT(buttons, 3);
}

TEST_F(AtSpiGtkTest, AnElementTheTreeSnapshotKnowsIsReadInOneRound)
{
    // What a traversal reads of each element, while it holds the application's snapshot.
    const QStringList names = {QStringLiteral("role"),        QStringLiteral("subrole"), QStringLiteral("title"),
                               QStringLiteral("description"), QStringLiteral("value"),   QStringLiteral("frame"),
                               QStringLiteral("children")};
    // GTK keeps its cache of the tree while someone listens to its events, as the monitor does.
    const auto observer = QCoro::waitFor(accessibility.createObserver(factory->processIdentifier(), {}));
    ASSERT_TRUE(observer);
    std::shared_ptr<const AtSpiTreeSnapshot> snapshot;
    ASSERT_TRUE(test::waitUntil([&] {
        snapshot = std::static_pointer_cast<const AtSpiTreeSnapshot>(QCoro::waitFor(accessibility.snapshotTree(window)));
        return snapshot && snapshot->item(window);
    }));
    int labels = 0;
    int buttons = 0;
    QList<a11y::Element> frontier{window};
    for (int reached = 0; !frontier.isEmpty() && reached < 3000; ++reached) {
        const a11y::Element element = frontier.takeFirst();
        const quint64 before = accessibility.roundCount();
        const auto values = QCoro::waitFor(accessibility.copyMultipleAttributeValues(element, names));
        const quint64 rounds = accessibility.roundCount() - before;
        ASSERT_TRUE(values);
        for (const a11y::Value& child : (*values)[6].list().value_or(QList<a11y::Value>()))
            frontier.push_back(*child.element());
        // (What the toolkit's cache lacks is asked first: its role, states and interfaces say
        // what to ask next.)
        if (!snapshot->item(element))
            continue;
        const std::optional<QString> role = (*values)[0].text();
        // The frame, the text and the children's states go out together.
        if (role == u"AXStaticText" && (*values)[4].text() && !(*values)[4].text()->isEmpty()) {
            ++labels;
            EXPECT_EQ(rounds, 1u) << (*values)[4].text()->toStdString();
        } else if (role == u"AXButton" && (*values)[2].text()) {
            ++buttons;
            EXPECT_EQ(rounds, 1u) << (*values)[2].text()->toStdString();
        }
    }
    RecordProperty("labels", labels);
    RecordProperty("buttons", buttons);
    EXPECT_GE(labels, 3);
    EXPECT_GE(buttons, 3);
}

TEST_F(AtSpiGtkTest, AWindowsNumberTakesTwoRoundsOnceItsApplicationIsKnown)
{
    // (The first call learns the application's process.)
    const auto first = QCoro::waitFor(accessibility.windowNumber(window));
    ASSERT_TRUE(first);
    const quint64 before = accessibility.roundCount();
    const auto number = QCoro::waitFor(accessibility.windowNumber(window));
    const quint64 rounds = accessibility.roundCount() - before;
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, *first);
    // The window, then its title and frame together while the window server lists its windows.
    EXPECT_EQ(rounds, 2u);
}

TEST_F(AtSpiGtkTest, AnUntitledWindowGoesByItsClientWindowsTitle)
{
    const auto title = QCoro::waitFor(accessibility.copyAttributeValue(window, QStringLiteral("title")));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("gtk3-widget-factory"));
    const auto number = QCoro::waitFor(accessibility.windowNumber(window));
    ASSERT_TRUE(number);
}

TEST_F(AtSpiGtkTest, TheGtkApplicationIdSettlesEntriesThatRunOneProgram)
{
    // Two shown entries run the program; the window's _GTK_APPLICATION_ID names one.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    QDir().mkpath(folder);
    const QStringList ids = {QStringLiteral("org.gtk.WidgetFactory"), QStringLiteral("org.gtk.WidgetFactory-tools")};
    for (const QString& id : ids) {
        QFile entry(folder + u'/' + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=gtk3-widget-factory\n");
    }
    const auto running = QCoro::waitFor(accessibility.runningApplication(factory->processIdentifier()));
    for (const QString& id : ids)
        QFile::remove(folder + u'/' + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("org.gtk.WidgetFactory"));
}

TEST_F(AtSpiGtkTest, SelectionsCountCharactersOnGtkAndUtf16UnitsHere)
{
    // The first text field on screen.
    a11y::Element field;
    QList<a11y::Element> frontier{window};
    while (!frontier.isEmpty() && field.isNull()) {
        const a11y::Element element = frontier.takeFirst();
        const auto role = QCoro::waitFor(accessibility.copyAttributeValue(element, QStringLiteral("role")));
        if (role && role->text() == u"AXTextField")
            field = element;
        frontier += children(element);
    }
    ASSERT_FALSE(field.isNull());

    // Typed and selected through the toolkit's own accessibility interfaces, as assistive
    // tools do.
    const QDBusMessage addressReply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    ASSERT_EQ(addressReply.type(), QDBusMessage::ReplyMessage);
    QDBusConnection bus =
        QDBusConnection::connectToBus(addressReply.arguments().value(0).toString(), QStringLiteral("gtk-test"));
    ASSERT_TRUE(bus.isConnected());
    QDBusMessage type = QDBusMessage::createMethodCall(
        field.service(), field.path(), QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"));
    type.setArguments({QStringLiteral("héllo 😀 wörld")});
    ASSERT_EQ(bus.call(type).type(), QDBusMessage::ReplyMessage);
    // "😀 wörld": characters 6 to 13.
    QDBusMessage select = QDBusMessage::createMethodCall(
        field.service(), field.path(), QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("AddSelection"));
    select.setArguments({6, 13});
    ASSERT_EQ(bus.call(select).type(), QDBusMessage::ReplyMessage);
    QDBusConnection::disconnectFromBus(QStringLiteral("gtk-test"));

    const QStringList names = {QStringLiteral("value"), QStringLiteral("selectedText"), QStringLiteral("selectedTextRange")};
    const auto values = QCoro::waitFor(accessibility.copyMultipleAttributeValues(field, names));
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[0].text(), QStringLiteral("héllo 😀 wörld"));
    EXPECT_EQ((*values)[1].text(), QStringLiteral("😀 wörld"));
    ASSERT_TRUE((*values)[2].range());
    EXPECT_EQ((*values)[2].range()->location, 6);
    EXPECT_EQ((*values)[2].range()->length, 8);
}
