// The window list and window contents as XML: the worked example word for word, the
// rendering rules, and which windows the collection keeps (displays, on-screen numbers,
// Privacy Mode), over the fake element tree and window server.
#include "context/xml/ElementXml.h"
#include "context/screen/OnScreenWindows.h"
#include "context/monitor/UIMonitor.h"
#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "platform/x11/FakeWindowServer.h"
#include "tests/context/support/FakeDesktopMonitorTest.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::UIModel;
using test::FakeDesktop;

namespace {

QString screensText(const OnScreenWindows::DisplayMap& displays)
{
    return xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(displays)).xmlString();
}

Element element(const QString& key, const QString& roleDesc, QList<Element> children = {})
{
    Element made;
    made.key = key;
    made.properties.roleDesc = roleDesc;
    made.properties.description = QString();
    made.properties.value = QString();
    if (!children.isEmpty())
        made.children = std::move(children);
    return made;
}

// The worked example: one display, one window of Editor with a scroll area holding a text
// entry area, and a disabled check box.
OnScreenWindows::DisplayMap workedExample(bool includeElements)
{
    Element window = element(QStringLiteral("A1-B2-7"), QStringLiteral("standard window"));
    window.properties.subrole = QStringLiteral("AXStandardWindow");
    window.properties.title = QStringLiteral("Report");
    Element entry = element(QStringLiteral("A1-B2-77"), QStringLiteral("text entry area"));
    entry.properties.value = QStringLiteral("Draft");
    Element box = element(QStringLiteral("A1-B2-9"), QStringLiteral("check box"));
    box.properties.title = QStringLiteral("Save");
    box.properties.value = QStringLiteral("1");
    box.properties.isEnabled = false;
    const Element scroll = element(QStringLiteral("A1-B2-105"), QStringLiteral("scroll area"), {entry});
    // In the order the window gives them, as the example lists them.
    window.children = QList<Element>{scroll, box};

    WindowSnapshot snapshot;
    snapshot.key = QStringLiteral("A1-B2-7");
    snapshot.appName = QStringLiteral("Editor");
    snapshot.bundleId = QStringLiteral("EditorApp");
    snapshot.title = QStringLiteral("Report");
    snapshot.documentUri = QString();
    if (includeElements)
        snapshot.elements = QList<Element>{window};
    return {{1u, {snapshot}}};
}

} // namespace

TEST(OnScreenWindowsXml, ChildrenKeepTheirParentsOrderNotTheirKeys)
{
    // A post inserted on top of a page is made known last: it has the greater key, and still
    // reads first.
    Element newest = element(QStringLiteral("A1-B2-0000000900"), QStringLiteral("heading"));
    newest.properties.value = QStringLiteral("Newest post");
    Element older = element(QStringLiteral("A1-B2-0000000040"), QStringLiteral("heading"));
    older.properties.value = QStringLiteral("Older post");
    const Element page = element(QStringLiteral("A1-B2-0000000010"), QStringLiteral("web area"), {newest, older});
    const QString text = xmlElement(page).xmlString();
    EXPECT_LT(text.indexOf(u"Newest post"), text.indexOf(u"Older post")) << text.toStdString();
}

TEST(OnScreenWindowsXml, TheWorkedExampleWordForWord)
{
    EXPECT_EQ(screensText(workedExample(true)),
              QStringLiteral("<screens><screen displayId=\"1\"><window id=\"A1-B2-7\" appName=\"Editor\" "
                             "bundleId=\"EditorApp\" title=\"Report\"><standardWindow id=\"A1-B2-7\" "
                             "subrole=\"AXStandardWindow\" title=\"Report\"><scrollArea id=\"A1-B2-105\"><textEntryArea "
                             "id=\"A1-B2-77\" value=\"Draft\"/></scrollArea><checkBox id=\"A1-B2-9\" title=\"Save\" "
                             "value=\"1\" disabled=\"1\"/></standardWindow></window></screen></screens>"));
    // The window list: the same with the window closed right after its attributes.
    EXPECT_EQ(screensText(workedExample(false)),
              QStringLiteral("<screens><screen displayId=\"1\"><window id=\"A1-B2-7\" appName=\"Editor\" "
                             "bundleId=\"EditorApp\" title=\"Report\"/></screen></screens>"));
    // The pretty form puts every element on a line of its own, indented by its depth.
    const QString pretty =
        xml::Element(QStringLiteral("screens"), {}, OnScreenWindows::screenNodes(workedExample(true))).prettyXmlString();
    const QStringList prettyLines = pretty.split(u'\n');
    ASSERT_EQ(prettyLines.size(), 12) << pretty.toStdString();
    EXPECT_EQ(prettyLines[0], QStringLiteral("<screens>"));
    EXPECT_EQ(prettyLines[4], QStringLiteral("        <scrollArea id=\"A1-B2-105\">"));
}

TEST(OnScreenWindowsXml, RenderingRules)
{
    // No display or no window: the root alone.
    EXPECT_EQ(screensText({}), QStringLiteral("<screens/>"));

    // Displays in ascending number order; windows in plain key order; an empty title or
    // address gives no attribute; a window without roots ends with "/>".
    WindowSnapshot a{QStringLiteral("K-105"), QStringLiteral("App"), QStringLiteral("org.a"), QString(), QString(),
                     QList<Element>{}};
    WindowSnapshot b{QStringLiteral("K-9"),       std::nullopt, QStringLiteral("org.b"),
                     QStringLiteral("file:///x"), std::nullopt, std::nullopt};
    const OnScreenWindows::DisplayMap displays{{4000000000u, {b, a}}, {2u, {a}}};
    EXPECT_EQ(screensText(displays),
              QStringLiteral("<screens><screen displayId=\"2\"><window id=\"K-105\" appName=\"App\" bundleId=\"org.a\"/>"
                             "</screen><screen displayId=\"4000000000\"><window id=\"K-105\" appName=\"App\" "
                             "bundleId=\"org.a\"/><window id=\"K-9\" bundleId=\"org.b\" documentUri=\"file:///x\"/>"
                             "</screen></screens>"));

    // Element names and attributes: the role description names it ("element" without one,
    // nothing left when it is empty); only isEnabled false marks it disabled; line breaks in
    // texts are escaped.
    Element plain;
    plain.key = QStringLiteral("E-1");
    plain.properties.isEnabled = true;
    plain.properties.help = QStringLiteral("line one\nline two");
    plain.properties.placeholder = QStringLiteral("Type");
    plain.properties.label = QStringLiteral("Label");
    plain.properties.identifier = QStringLiteral("ident");
    EXPECT_EQ(xmlElement(plain).xmlString(),
              QStringLiteral("<element id=\"E-1\" help=\"line one&#10;line two\" identifier=\"ident\" label=\"Label\" "
                             "placeholder=\"Type\"/>"));
    Element unnamed = plain;
    unnamed.properties = {};
    unnamed.properties.roleDesc = QString();
    EXPECT_EQ(xmlElement(unnamed).normalizedName(), QString());
}

TEST(OnScreenWindowsXml, SnapshotJSON)
{
    WindowSnapshot snapshot{QStringLiteral("K-1"), QStringLiteral("App"), std::nullopt,
                            std::nullopt,          QStringLiteral("T"),   std::nullopt};
    EXPECT_EQ(snapshot.toJson().dump(), R"({"key":"K-1","appName":"App","title":"T"})");
    EXPECT_EQ(json::decode<WindowSnapshot>(snapshot.toJson()), snapshot);
    snapshot.elements = QList<Element>{element(QStringLiteral("E"), QStringLiteral("group"))};
    EXPECT_EQ(json::decode<WindowSnapshot>(snapshot.toJson()), snapshot);
    EXPECT_THROW(json::decode<WindowSnapshot>(Json::parse(R"({"title":"T"})")), json::DecodingError);
}

namespace {

class OnScreenCollectionTest : public test::FakeDesktopMonitorTest {
protected:
    void SetUp() override
    {
        FakeDesktopMonitorTest::SetUp();
        editor = desktop.addApp(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        makeMonitor();
        windowServer.setDisplays({DisplayInfo{5, QRect(0, 0, 1000, 800)}, DisplayInfo{3, QRect(1000, 0, 1000, 800)}});
    }

    // A window of the application that the monitor traverses, shown by the window server.
    a11y::Element show(const FakeDesktop::App& app, quint32 number, a11y::Rect frame, bool onScreen = true)
    {
        const a11y::Element window = desktop.addWindow(app, number, QStringLiteral("W%1").arg(number), frame);
        desktop.addText(app, window, window, QStringLiteral("text"));
        clients.push_back(ClientWindow{number,
                                       app.pid,
                                       QString(),
                                       QRect(int(frame.x), int(frame.y), int(frame.width), int(frame.height)),
                                       QRect(),
                                       onScreen,
                                       false,
                                       {},
                                       {},
                                       {}});
        windowServer.setClientWindows(clients);
        workspace.activate(app.running);
        if (!monitor->isRunning())
            monitor->start();
        settle();
        return window;
    }

    QStringList windowKeys(const OnScreenWindows::DisplayMap& displays, quint32 display)
    {
        QStringList keys;
        auto it = displays.find(display);
        if (it != displays.end())
            for (const WindowSnapshot& snapshot : it->second)
                keys.push_back(snapshot.key);
        keys.sort();
        return keys;
    }

    FakeWindowServer windowServer;
    QList<ClientWindow> clients;
    FakeDesktop::App editor;
};

} // namespace

TEST_F(OnScreenCollectionTest, PutsEachWindowOnTheDisplayItOverlapsMost)
{
    OnScreenWindows collector(*monitor, windowServer, blacklist);
    const a11y::Element left = show(editor, 1, {100, 100, 400, 300});
    const a11y::Element straddling = show(editor, 2, {800, 100, 400, 300}); // 200 on the left, 200 on the right
    const a11y::Element mostlyRight = show(editor, 3, {900, 100, 400, 300});
    const a11y::Element edge = show(editor, 4, {2000, 0, 100, 100}); // touches the right display's edge
    const a11y::Element offScreen = show(editor, 5, {100, 100, 10, 10}, false);
    // A window the window server shows but the monitor never read is unknown here.
    clients.push_back(ClientWindow{99, editor.pid, QString(), QRect(0, 0, 10, 10), QRect(), true, false, {}, {}, {}});
    windowServer.setClientWindows(clients);

    const auto displays = collector.collectOnScreenWindows(false);
    EXPECT_EQ(displays.size(), 2u);
    // A tie goes to the display listed first (5).
    EXPECT_EQ(windowKeys(displays, 5), (QStringList{desktop.keyOf(left), desktop.keyOf(straddling)}));
    EXPECT_EQ(windowKeys(displays, 3), QStringList{desktop.keyOf(mostlyRight)});
    for (const auto& [display, snapshots] : displays) {
        for (const WindowSnapshot& snapshot : snapshots) {
            EXPECT_NE(snapshot.key, desktop.keyOf(edge));
            EXPECT_NE(snapshot.key, desktop.keyOf(offScreen));
            EXPECT_EQ(snapshot.appName, QStringLiteral("Editor"));
            EXPECT_EQ(snapshot.bundleId, QStringLiteral("org.example.Editor"));
            EXPECT_FALSE(snapshot.elements);
        }
    }
    // With contents, each window's roots: here the window element with its text.
    const auto contents = collector.collectOnScreenWindows(true);
    const WindowSnapshot& first = contents.at(3).first();
    ASSERT_TRUE(first.elements);
    ASSERT_EQ(first.elements->size(), 1);
    EXPECT_EQ(first.elements->first().key, desktop.keyOf(mostlyRight));
    EXPECT_TRUE(screensText(contents).contains(QStringLiteral("<textField ")));
}

TEST_F(OnScreenCollectionTest, LeavesOutBlockedApplicationsAndWhatCannotBePlaced)
{
    OnScreenWindows collector(*monitor, windowServer, blacklist);
    const auto mail = desktop.addApp(200, QStringLiteral("org.example.Mail"), QStringLiteral("Mail"));
    show(editor, 1, {100, 100, 400, 300});
    const a11y::Element mailWindow = show(mail, 2, {100, 100, 400, 300});
    ASSERT_EQ(collector.collectOnScreenWindows(false).at(5).size(), 2);

    blacklist.setBundleIds({QStringLiteral("org.example.Mail")});
    // The monitor forgets it too; the list would leave it out even if it did not.
    const auto displays = collector.collectOnScreenWindows(true);
    ASSERT_EQ(displays.at(5).size(), 1);
    EXPECT_NE(displays.at(5).first().key, desktop.keyOf(mailWindow));
    EXPECT_FALSE(screensText(displays).contains(QStringLiteral("org.example.Mail")));

    // No displays, or a window server that shows nothing: the root alone.
    windowServer.setDisplays({});
    EXPECT_EQ(screensText(collector.collectOnScreenWindows(false)), QStringLiteral("<screens/>"));
    windowServer.setDisplays({DisplayInfo{5, QRect(0, 0, 1000, 800)}});
    windowServer.setClientWindows({});
    EXPECT_EQ(screensText(collector.collectOnScreenWindows(false)), QStringLiteral("<screens/>"));
}

TEST_F(OnScreenCollectionTest, OnScreenNumbersLeaveOutHiddenWindowsAndDesktopElements)
{
    OnScreenWindows collector(*monitor, windowServer, blacklist);
    windowServer.setClientWindows({
        ClientWindow{1, 10, QString(), QRect(0, 0, 5, 5), QRect(), true, false, {}, {}, {}},
        ClientWindow{2, 10, QString(), QRect(0, 0, 5, 5), QRect(), false, false, {}, {}, {}},
        ClientWindow{3, 11, QString(), QRect(0, 0, 5, 5), QRect(), true, true, {}, {}, {}},
    });
    EXPECT_EQ(collector.onScreenWindowNumbers(), QSet<quint32>{1});
}
