// The AT-SPI backend against the fixture application on a private accessibility bus.
#include "platform/accessibility/Vocabulary.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "core/runtime/Error.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/a11y-fixture/A11yFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

using namespace vx;
using vx::test::A11yFixture;
using vx::test::waitUntil;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

class AtSpiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.isReady());
        // The application registers with the accessibility bus shortly after it starts.
        ASSERT_TRUE(waitUntil([&] {
            auto found = await(accessibility.applicationElement(fixture.processIdentifier()));
            if (found)
                application = *found;
            return bool(found);
        }));
        const auto windows = await(accessibility.copyAttributeValue(application, QStringLiteral("windows")));
        ASSERT_TRUE(windows);
        ASSERT_EQ(windows->list()->size(), 1);
        window = *windows->list()->first().element();
    }

    QList<a11y::Element> children(const a11y::Element& element)
    {
        QList<a11y::Element> result;
        const auto value = await(accessibility.copyAttributeValue(element, QStringLiteral("children")));
        const QList<a11y::Value> items = value ? value->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>();
        for (const a11y::Value& item : items)
            result.push_back(*item.element());
        return result;
    }

    std::optional<QString> text(const a11y::Element& element, const QString& attribute)
    {
        const auto value = await(accessibility.copyAttributeValue(element, attribute));
        return value ? value->text() : std::nullopt;
    }

    // The window's child whose accessible name is `title`: its title, or its description
    // where the name is not a title it shows.
    a11y::Element child(const QString& title)
    {
        for (const a11y::Element& element : children(window))
            if (text(element, QStringLiteral("title")) == title || text(element, QStringLiteral("description")) == title)
                return element;
        ADD_FAILURE() << "no child titled " << title.toStdString();
        return {};
    }

    A11yFixture fixture;
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    a11y::Element application;
    a11y::Element window;
};

} // namespace

TEST_F(AtSpiTest, ReadsTheApplicationAndItsWindow)
{
    const QStringList names = {QStringLiteral("role"),  QStringLiteral("subrole"), QStringLiteral("title"),
                               QStringLiteral("frame"), QStringLiteral("parent"),  QStringLiteral("help")};
    const auto values = await(accessibility.copyMultipleAttributeValues(window, names));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 6);
    EXPECT_EQ((*values)[0].text(), QStringLiteral("AXWindow"));
    EXPECT_EQ((*values)[1].text(), QStringLiteral("AXStandardWindow"));
    EXPECT_EQ((*values)[2].text(), QStringLiteral("Fixture Window"));
    ASSERT_TRUE((*values)[3].rect());
    EXPECT_EQ((*values)[3].rect()->width, 420);
    EXPECT_EQ((*values)[3].rect()->height, 480);
    EXPECT_EQ((*values)[4].element(), application);
    EXPECT_EQ((*values)[5].error(), a11y::ErrorCode::AttributeUnsupported);

    EXPECT_EQ(text(application, QStringLiteral("role")), QStringLiteral("AXApplication"));
    const auto parent = await(accessibility.copyAttributeValue(application, QStringLiteral("parent")));
    EXPECT_EQ(parent.error(), a11y::ErrorCode::NoValue);
    const auto focusedWindow = await(accessibility.copyAttributeValue(application, QStringLiteral("focusedWindow")));
    ASSERT_TRUE(focusedWindow);
    EXPECT_EQ(focusedWindow->element(), window);
}

TEST_F(AtSpiTest, MapsRolesValuesAndStatesOfTheWidgets)
{
    struct Expected {
        const char* title;
        const char* role;
        std::optional<QString> subrole;
        std::optional<a11y::Value> value;
        bool enabled;
    };
    const Expected table[] = {
        {"Name", "AXTextField", std::nullopt, a11y::Value(QStringLiteral("hello world hello")), true},
        {"Password", "AXTextField", QStringLiteral("AXSecureTextField"), std::nullopt, true},
        {"Notes", "AXTextArea", std::nullopt, a11y::Value(QStringLiteral("first line\nsecond line")), true},
        {"Press", "AXButton", std::nullopt, std::nullopt, true},
        {"Remember", "AXCheckBox", std::nullopt, a11y::Value(1), false},
        {"Fruits", "AXList", std::nullopt, std::nullopt, true},
    };
    const QStringList names = {QStringLiteral("role"), QStringLiteral("subrole"), QStringLiteral("value"),
                               QStringLiteral("enabled"), QStringLiteral("roleDescription")};
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.title);
        const a11y::Element element = child(QLatin1String(expected.title));
        const auto values = await(accessibility.copyMultipleAttributeValues(element, names));
        ASSERT_TRUE(values);
        EXPECT_EQ((*values)[0].text(), QLatin1String(expected.role));
        EXPECT_EQ((*values)[1].text(), expected.subrole);
        if (expected.value)
            EXPECT_EQ((*values)[2], *expected.value);
        else
            EXPECT_TRUE((*values)[2].error());
        EXPECT_EQ((*values)[3].boolean(), expected.enabled);
        EXPECT_TRUE((*values)[4].text());
    }
    EXPECT_EQ(text(child(QStringLiteral("Press")), QStringLiteral("description")), QStringLiteral("Presses the thing"));

    const QList<a11y::Element> items = children(child(QStringLiteral("Fruits")));
    ASSERT_EQ(items.size(), 3);
    // A list item's name is what it reads, not a title.
    EXPECT_EQ(text(items[1], QStringLiteral("description")), QStringLiteral("Banana"));
    EXPECT_EQ(text(items[1], QStringLiteral("title")), std::nullopt);
    EXPECT_EQ(text(items[1], QStringLiteral("role")), QStringLiteral("AXCell"));
}

TEST_F(AtSpiTest, FindsTheWindowProcessAndWindowNumberOfAnElement)
{
    const a11y::Element list = child(QStringLiteral("Fruits"));
    const a11y::Element item = children(list).value(0);
    for (const a11y::Element& element : {window, list, item}) {
        const auto owner = await(accessibility.copyAttributeValue(element, QStringLiteral("window")));
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->element(), window);
        const auto pid = await(accessibility.processIdentifier(element));
        ASSERT_TRUE(pid);
        EXPECT_EQ(*pid, fixture.processIdentifier());
        const auto number = await(accessibility.windowNumber(element));
        ASSERT_TRUE(number);
        EXPECT_EQ(*number, fixture.windowId());
    }
    const auto parent = await(accessibility.copyAttributeValue(item, QStringLiteral("parent")));
    EXPECT_EQ(parent->element(), list);

    // Frames are in screen coordinates; the list lies inside the window.
    const auto windowFrame = await(accessibility.copyAttributeValue(window, QStringLiteral("frame")));
    const auto listFrame = await(accessibility.copyAttributeValue(list, QStringLiteral("frame")));
    ASSERT_TRUE(windowFrame && listFrame);
    EXPECT_GE(listFrame->rect()->x, windowFrame->rect()->x);
    EXPECT_GE(listFrame->rect()->y, windowFrame->rect()->y);
    const auto position = await(accessibility.copyAttributeValue(list, QStringLiteral("position")));
    EXPECT_EQ(position->point(), (a11y::Point{listFrame->rect()->x, listFrame->rect()->y}));
}

TEST_F(AtSpiTest, TellsTheWindowsOfOneProcessApartByTitle)
{
    ASSERT_TRUE(fixture.command(QStringLiteral("open-window Second Window")));
    ASSERT_EQ(fixture.output().size(), 1);
    const quint32 secondId = fixture.output().first().split(' ').value(1).toUInt();
    ASSERT_NE(secondId, 0u);

    a11y::Element second;
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = await(accessibility.copyAttributeValue(application, QStringLiteral("windows")));
        for (const a11y::Value& item : windows ? windows->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
            if (text(*item.element(), QStringLiteral("title")) == QStringLiteral("Second Window"))
                second = *item.element();
        return !second.isNull();
    }));
    EXPECT_EQ(text(second, QStringLiteral("role")), QStringLiteral("AXWindow"));
    ASSERT_TRUE(waitUntil([&] {
        const auto number = await(accessibility.windowNumber(second));
        return number && *number == secondId;
    }));
    EXPECT_EQ(*await(accessibility.windowNumber(window)), fixture.windowId());

    // An element of the second window finds it by walking up, as the application has two.
    const QList<a11y::Element> inside = children(second);
    ASSERT_FALSE(inside.isEmpty());
    const a11y::Element button = inside.first();
    const auto owner = await(accessibility.copyAttributeValue(button, QStringLiteral("window")));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->element(), second);
    EXPECT_EQ(*await(accessibility.windowNumber(button)), secondId);
}

TEST_F(AtSpiTest, ReadsSelectionsAndCaretsButNothingOfPasswordFields)
{
    const QStringList names = {QStringLiteral("selectedText"), QStringLiteral("selectedTextRange"),
                               QStringLiteral("selectedTextRanges"), QStringLiteral("value")};
    const a11y::Element edit = child(QStringLiteral("Name"));
    ASSERT_TRUE(fixture.command(QStringLiteral("select edit 6 5")));
    auto values = await(accessibility.copyMultipleAttributeValues(edit, names));
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[0].text(), QStringLiteral("world"));
    EXPECT_EQ((*values)[1].range(), (a11y::Range{6, 5}));
    EXPECT_EQ((*values)[2], a11y::Value(QList<a11y::Value>{a11y::Value(a11y::Range{6, 5})}));

    ASSERT_TRUE(fixture.command(QStringLiteral("caret edit 3")));
    values = await(accessibility.copyMultipleAttributeValues(edit, names));
    EXPECT_EQ((*values)[0].text(), QString());
    EXPECT_EQ((*values)[1].range(), (a11y::Range{3, 0}));

    // Offsets are UTF-16 units, also past a character outside the basic plane.
    const a11y::Element notes = child(QStringLiteral("Notes"));
    ASSERT_TRUE(fixture.command(QStringLiteral("settext notes a\U0001F600bc")));
    ASSERT_TRUE(fixture.command(QStringLiteral("select notes 3 2")));
    values = await(accessibility.copyMultipleAttributeValues(notes, names));
    EXPECT_EQ((*values)[0].text(), QStringLiteral("bc"));
    EXPECT_EQ((*values)[1].range(), (a11y::Range{3, 2}));

    const a11y::Element password = child(QStringLiteral("Password"));
    ASSERT_TRUE(fixture.command(QStringLiteral("select password 0 3")));
    values = await(accessibility.copyMultipleAttributeValues(password, names));
    ASSERT_TRUE(values);
    for (const a11y::Value& value : *values)
        EXPECT_EQ(value.error(), a11y::ErrorCode::AttributeUnsupported);
}

TEST_F(AtSpiTest, FindsTheFocusedElementOfTheDesktop)
{
    const a11y::Element button = child(QStringLiteral("Press"));
    ASSERT_TRUE(fixture.command(QStringLiteral("focus button")));
    const auto focused =
        await(accessibility.copyAttributeValue(a11y::Element::systemWide(), QStringLiteral("focusedElement")));
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->element(), button);
    EXPECT_EQ(text(a11y::Element::systemWide(), QStringLiteral("role")), QStringLiteral("AXSystemWide"));
}

TEST_F(AtSpiTest, DeliversNotificationsOfTheApplication)
{
    QList<std::pair<QString, a11y::Element>> received;
    auto observer = await(accessibility.createObserver(fixture.processIdentifier(),
                                                       [&](const QString& notification, const a11y::Element& element) {
                                                           received.push_back({notification, element});
                                                       }));
    ASSERT_TRUE(observer);
    for (const QString& name : a11y::notifications::all())
        EXPECT_EQ((*observer)->addNotification(application, name), a11y::ErrorCode::Success);
    EXPECT_EQ((*observer)->addNotification(application, a11y::notifications::valueChanged),
              a11y::ErrorCode::NotificationAlreadyRegistered);
    EXPECT_EQ((*observer)->addNotification(application, QStringLiteral("AXNoSuchThing")),
              a11y::ErrorCode::NotificationUnsupported);

    const a11y::Element edit = child(QStringLiteral("Name"));
    auto arrived = [&](const QString& name, const a11y::Element& element) {
        for (const auto& item : received)
            if (item.first == name && item.second == element)
                return true;
        return false;
    };
    // The toolkit starts sending once it has seen the registration; repeat until it has.
    int round = 0;
    ASSERT_TRUE(waitUntil([&] {
        fixture.command(QStringLiteral("settext edit changed %1").arg(++round));
        return waitUntil([&] { return arrived(a11y::notifications::valueChanged, edit); }, 300);
    }));
    const a11y::Element button = child(QStringLiteral("Press"));
    ASSERT_TRUE(fixture.command(QStringLiteral("rename button Push")));
    EXPECT_TRUE(waitUntil([&] { return arrived(a11y::notifications::titleChanged, button); }));
    EXPECT_EQ(text(button, QStringLiteral("title")), QStringLiteral("Push"));
    ASSERT_TRUE(fixture.command(QStringLiteral("focus button")));
    EXPECT_TRUE(waitUntil([&] { return arrived(a11y::notifications::focusedUIElementChanged, button); }));
    ASSERT_TRUE(fixture.command(QStringLiteral("select edit 0 5")));
    EXPECT_TRUE(waitUntil([&] { return arrived(a11y::notifications::selectedTextChanged, edit); }));
    ASSERT_TRUE(fixture.command(QStringLiteral("select-row 2")));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    ASSERT_TRUE(fixture.command(QStringLiteral("title Renamed Window")));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);

    // After the observer is gone nothing more arrives.
    observer = a11y::Result<std::shared_ptr<a11y::Observer>>(a11y::ErrorCode::Failure);
    received.clear();
    ASSERT_TRUE(fixture.command(QStringLiteral("settext edit quiet")));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(AtSpiTest, KnowsTheRunningApplicationAndItsStartTime)
{
    A11yFixture::installDesktopEntry(QStringLiteral("com.vextaro.tests.A11yFixture"), QStringLiteral("A11y Fixture"));
    const auto running = await(accessibility.runningApplication(fixture.processIdentifier()));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("com.vextaro.tests.A11yFixture"));
    EXPECT_EQ(running->localizedName, QStringLiteral("A11y Fixture"));

    const quint64 started = accessibility.processStartTime(fixture.processIdentifier());
    const qint64 nowMicros = QDateTime::currentMSecsSinceEpoch() * 1000;
    EXPECT_LT(qAbs(nowMicros - qint64(started)), 120 * 1000000ll);
    EXPECT_EQ(accessibility.processStartTime(fixture.processIdentifier()), started);
}

TEST_F(AtSpiTest, ElementsOfAnEndedApplicationAreInvalid)
{
    const a11y::Element button = child(QStringLiteral("Press"));
    const qint32 pid = fixture.processIdentifier();
    fixture.quit();
    const auto role = await(accessibility.copyAttributeValue(button, QStringLiteral("role")));
    EXPECT_EQ(role.error(), a11y::ErrorCode::InvalidUIElement);
    const auto again = await(accessibility.applicationElement(pid));
    EXPECT_EQ(again.error(), a11y::ErrorCode::InvalidUIElement);
    EXPECT_FALSE(await(accessibility.runningApplication(pid)));
    EXPECT_THROW(accessibility.processStartTime(pid), PosixError);
}

TEST(AtSpiTrust, IsGrantedOnceAccessibilityIsEnabled)
{
    AtSpiAccessibility accessibility{WindowServer::shared(), 5000};
    EXPECT_FALSE(await(accessibility.isProcessTrusted(false)));
    EXPECT_TRUE(await(accessibility.isProcessTrusted(true)));
    EXPECT_TRUE(await(accessibility.isProcessTrusted(false)));
}
