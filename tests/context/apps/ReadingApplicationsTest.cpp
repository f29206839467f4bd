// The applications people spend their day in, read for real over the accessibility bus:
// Firefox ESR and Chromium showing a small local page, LibreOffice Writer a short document
// (tests/fixtures/reading). Opt-in (label "apps"): the packages are large and the
// applications slow to start. Each test skips when its application is not installed.
#include "context/access/ElementHelpers.h"
#include "context/access/FocusedElementWatcher.h"
#include "context/monitor/ElementReader.h"
#include "context/monitor/UIMonitor.h"
#include "context/screen/OnScreenWindows.h"
#include "context/selection/SelectionContext.h"
#include "core/preferences/InMemoryPreferences.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "platform/accessibility/linux/AtSpiAccessibility.h"
#include "platform/accessibility/linux/X11Workspace.h"
#include "platform/x11/WindowServer.h"
#include "tests/fixtures/desktop-apps/DesktopApplication.h"
#include "tests/fixtures/window-manager/WindowManager.h"
#include "tests/support/TaskResults.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace vx;

namespace {

const QString kParagraph = QStringLiteral("h\u00e9llo \U0001F600 w\u00f6rld");

// The texts of page.html as a browser must read them, in the page's order.
QStringList readingPageOrder()
{
    return {QStringLiteral("Quarterly notes"),  kParagraph,
            QStringLiteral("Read the details"), QStringLiteral("typed answer"),
            QStringLiteral("a longer answer"),  QStringLiteral("first item"),
            QStringLiteral("second item"),      QStringLiteral("cell A1"),
            QStringLiteral("cell B1"),          QStringLiteral("cell A2"),
            QStringLiteral("cell B2")};
}

QString fixturePath(const char* name)
{
    return QStringLiteral(VX_READING_FIXTURES) + u'/' + QLatin1String(name);
}

AtSpiAccessibility& accessibility()
{
    static auto* instance = new AtSpiAccessibility(WindowServer::shared(), 5000);
    return *instance;
}

X11Workspace& workspace()
{
    static auto* instance = new X11Workspace(WindowServer::shared(), accessibility());
    return *instance;
}

// What the tests read of an element while looking for one.
struct Seen {
    a11y::Element element;
    QString role;
    QString title;
    QString description;
    QString value;
};

// The accessibility bus itself, for what the product never does: selecting text as a user.
QDBusConnection accessibilityBus()
{
    static const QString address = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        return reply.arguments().value(0).toString();
    }();
    return QDBusConnection::connectToBus(address, QStringLiteral("vx-apps-test"));
}

QVariant textCall(const a11y::Element& element, const char* member, const QList<QVariant>& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(element.service(), element.path(),
                                                          QStringLiteral("org.a11y.atspi.Text"), QLatin1String(member));
    message.setArguments(arguments);
    return accessibilityBus().call(message, QDBus::Block, 5000).arguments().value(0);
}

// Selects a range of an element's text in the element's own offsets, as a user's drag would.
bool selectText(const a11y::Element& element, qint64 start, qint64 end)
{
    if (textCall(element, "GetNSelections").toInt() > 0)
        return textCall(element, "SetSelection", {0, int(start), int(end)}).toBool();
    return textCall(element, "AddSelection", {int(start), int(end)}).toBool();
}

// Presses a control as a user's click would (the Action interface's first action).
bool press(const a11y::Element& element)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        element.service(), element.path(), QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    message.setArguments({0});
    return accessibilityBus().call(message, QDBus::Block, 5000).arguments().value(0).toBool();
}

// Puts the keyboard focus on an element, as a user's click into it would.
bool focus(const a11y::Element& element)
{
    const QDBusMessage message = QDBusMessage::createMethodCall(
        element.service(), element.path(), QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    return accessibilityBus().call(message, QDBus::Block, 5000).arguments().value(0).toBool();
}

// Replaces an editable text, as typing it would.
bool type(const a11y::Element& element, const QString& text)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        element.service(), element.path(), QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"));
    message.setArguments({text});
    return accessibilityBus().call(message, QDBus::Block, 5000).arguments().value(0).toBool();
}

class ReadingApplicationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Toolkits that look for an assistive technology before they expose anything.
        qputenv("GNOME_ACCESSIBILITY", "1");
        qputenv("ACCESSIBILITY_ENABLED", "1");
        test::resultOf(accessibility().isProcessTrusted(true));
    }

    void SetUp() override
    {
        log::setSink([](const QString&) {});
        workspace();
        ASSERT_TRUE(manager.isReady());
    }

    void TearDown() override
    {
        if (monitor) {
            monitor->stop();
            test::waitUntil([&] { return monitor->isIdle(); }, 10000);
            monitor.reset();
            test::waitUntil([] { return false; }, 200);
        }
        application.reset();
        log::setSink({});
    }

    // Starts the program; false (the test skips) when it is not installed.
    bool start(const QString& program, const QStringList& arguments)
    {
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        application = std::make_unique<test::DesktopApplication>(program, arguments);
        return true;
    }

    // The application's first element (breadth first, showing elements only) that `matches`;
    // waits for it, since pages and documents load after their window shows.
    std::optional<Seen> waitForElement(const std::function<bool(const Seen&)>& matches, int timeoutMs = 60000)
    {
        std::optional<Seen> found;
        test::waitUntil(
            [&] {
                const auto root = test::resultOf(accessibility().applicationElement(processIdentifier()));
                if (!root)
                    return false;
                QList<a11y::Element> frontier{*root};
                int visited = 0;
                while (!frontier.isEmpty() && visited < 4000) {
                    const a11y::Element element = frontier.takeFirst();
                    ++visited;
                    const QStringList names = {QStringLiteral("role"), QStringLiteral("title"),
                                               QStringLiteral("description"), QStringLiteral("value"),
                                               QStringLiteral("children")};
                    const auto values = test::resultOf(accessibility().copyMultipleAttributeValues(element, names));
                    if (!values)
                        continue;
                    Seen seen{element, (*values)[0].text().value_or(QString()), (*values)[1].text().value_or(QString()),
                              (*values)[2].text().value_or(QString()), (*values)[3].text().value_or(QString())};
                    if (matches(seen)) {
                        found = seen;
                        return true;
                    }
                    for (const a11y::Value& child : (*values)[4].list().value_or(QList<a11y::Value>()))
                        if (child.element())
                            frontier.push_back(*child.element());
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // The application's first window whose title holds `title`, without walking its tree.
    std::optional<a11y::Element> waitForWindowTitled(const QString& title, int timeoutMs = 60000)
    {
        std::optional<a11y::Element> found;
        test::waitUntil(
            [&] {
                const auto root = test::resultOf(accessibility().applicationElement(processIdentifier()));
                if (!root)
                    return false;
                const auto windows = test::resultOf(accessibility().copyAttributeValue(*root, QStringLiteral("windows")));
                for (const a11y::Value& item :
                     windows ? windows->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>()) {
                    const auto name =
                        item.element()
                            ? test::resultOf(accessibility().copyAttributeValue(*item.element(), QStringLiteral("title")))
                            : a11y::Result<a11y::Value>(a11y::ErrorCode::NoValue);
                    if (name && name->text() && name->text()->contains(title)) {
                        found = *item.element();
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Whether the application still answers at once: its windows, read within the calls' time-out.
    bool stillAnswers()
    {
        const auto root = test::resultOf(accessibility().applicationElement(processIdentifier()));
        if (!root)
            return false;
        return bool(test::resultOf(accessibility().copyAttributeValue(*root, QStringLiteral("windows"))));
    }

    // The process on the bus: the one started, or one it started (LibreOffice's soffice runs
    // oosplash, which runs soffice.bin).
    qint32 processIdentifier() const
    {
        QList<qint32> family{application->processIdentifier()};
        // A few passes: the folder list is in name order, not in the order processes started.
        for (int pass = 0; pass < 3; ++pass) {
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
                if (family.contains(entry.toInt()) || !stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = stat.readAll();
                const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
                if (fields.size() > 1 && family.contains(fields[1].toInt()))
                    family.push_back(entry.toInt());
            }
        }
        for (qint32 pid : std::as_const(family))
            if (test::resultOf(accessibility().applicationElement(pid)))
                return pid;
        return application->processIdentifier();
    }

    // Starts a browser on a page, with a profile of its own and the flags this machine needs;
    // false when it is not installed.
    bool startBrowser(const QString& browser, const QString& page, const QTemporaryDir& profile)
    {
        if (browser == u"chromium")
            return start(browser,
                         {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                          QStringLiteral("--password-store=basic"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"), QStringLiteral("--disable-quic"), page});
        return start(browser, {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile.path(), page});
    }

    // Starts Writer on a copy of the fixture document (Writer leaves a lock file beside the
    // document it opens), with a profile of its own; what is missing when it cannot.
    std::optional<std::string> startWriter(const QTemporaryDir& profile)
    {
        const QString document = profile.path() + QStringLiteral("/document.fodt");
        if (!QFile::copy(fixturePath("document.fodt"), document)) {
            ADD_FAILURE() << "the fixture document could not be copied";
            return "no document";
        }
        if (!start(QStringLiteral("soffice"),
                   {QStringLiteral("--writer"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                    QStringLiteral("-env:UserInstallation=")
                        + QUrl::fromLocalFile(profile.path() + QStringLiteral("/user")).toString(),
                    document}))
            return "LibreOffice is not installed";
        if (!QFile::exists(QStringLiteral("/usr/lib/libreoffice/program/libvclplug_gtk3lo.so")))
            return "libreoffice-gtk3 is needed: LibreOffice's own X11 look exposes nothing";
        return std::nullopt;
    }

    // The window contents the monitor holds now.
    QString currentContents()
    {
        OnScreenWindows windows(*monitor, WindowServer::shared(), blacklist);
        return xml::Element(QStringLiteral("screens"), {},
                            OnScreenWindows::screenNodes(windows.collectOnScreenWindows(true)))
            .prettyXmlString();
    }

    // The window the monitor follows, as it keeps it.
    std::optional<WindowState> followedWindow() const
    {
        const auto keys = monitor ? monitor->currentKeys() : std::nullopt;
        const auto found = keys ? monitor->findWindow(keys->windowKey) : std::nullopt;
        return found ? std::optional<WindowState>(found->first) : std::nullopt;
    }

    // The window contents as the language model gets them, once the monitor has read the
    // application in front.
    QString windowContents(const QString& bundleId)
    {
        monitor = std::make_unique<UIMonitor>(accessibility(), workspace(), Scheduler::system(), blacklist);
        monitor->start();
        const bool followed = test::waitUntil(
            [&] {
                const auto keys = monitor->currentKeys();
                if (!keys || keys->applicationKey != bundleId)
                    return false;
                const auto state = monitor->findWindow(keys->windowKey);
                return state && state->first.traversed && monitor->isIdle();
            },
            60000);
        EXPECT_TRUE(followed) << "the monitor did not read " << bundleId.toStdString();
        return currentContents();
    }

    // The texts appear in the window contents, in this order.
    static void expectInOrder(const QString& xml, const QStringList& texts)
    {
        qsizetype from = 0;
        for (const QString& text : texts) {
            const qsizetype at = xml.indexOf(text, from);
            EXPECT_GE(at, 0) << "missing or out of order: " << text.toStdString() << "\n" << xml.toStdString();
            if (at >= 0)
                from = at + text.size();
        }
    }

    // The paragraph with the emoji: selections on either side of the emoji come out as the
    // words selected, at their UTF-16 places in the value, however the application counts.
    // Each is made at offsets that mean those words to the application's setter: Firefox
    // counts its padded code points and Writer UTF-16 units; Chromium's setter counts UTF-16
    // units but checks them against its count of code points, though its getters count code
    // points.
    struct Selecting {
        int start;
        int end;
        qint64 location; // the words, in UTF-16 units of the value
        qint64 length;
    };
    void expectSelectionsAroundTheEmoji(const a11y::Element& paragraph, const QList<Selecting>& selections)
    {
        const ElementReader reader(accessibility());
        for (const Selecting& selection : selections) {
            const UIModel::ElementSelection expected(
                UIModel::ElementRangeSelection{kParagraph, selection.location, selection.length});
            std::optional<UIModel::ElementSelection> read;
            // A page applies a selection when its renderer gets to it: ask again until it has.
            EXPECT_TRUE(test::waitUntil([&] {
                read = test::resultOf(reader.readElementSelection(paragraph));
                if (read == expected)
                    return true;
                selectText(paragraph, selection.start, selection.end);
                test::waitUntil([] { return false; }, 200);
                return false;
            })) << selection.start
                << "-" << selection.end << ": " << (read ? read->toJson().dump() : std::string("nothing"));
        }
    }

    // The selection context comes to be `expected` (the application applies it when it gets to it).
    void expectSelectionContext(const UIModel::ElementSelection& expected)
    {
        std::optional<SelectionContext> context;
        EXPECT_TRUE(test::waitUntil([&] {
            context = test::resultOf(captureSelectionContext(accessibility(), blacklist));
            return context && context->data.selection == expected;
        })) << (context ? context->data.toJson().dump() : std::string("no context"));
    }

    test::WindowManager manager;
    InMemoryPreferences preferences;
    PrivacyModeStore blacklist{preferences};
    std::unique_ptr<test::DesktopApplication> application;
    std::unique_ptr<UIMonitor> monitor;
};

bool hasParagraphText(const Seen& seen)
{
    return seen.value == kParagraph;
}

} // namespace

TEST_F(ReadingApplicationsTest, FirefoxPage)
{
    QTemporaryDir profile;
    if (!start(QStringLiteral("firefox-esr"), {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile.path(),
                                               QUrl::fromLocalFile(fixturePath("page.html")).toString()}))
        GTEST_SKIP() << "firefox-esr is not installed";
    const auto paragraph = waitForElement(hasParagraphText);
    ASSERT_TRUE(paragraph) << "the page's paragraph never appeared";

    const auto running = test::resultOf(accessibility().runningApplication(processIdentifier()));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("firefox-esr"));

    const QString xml = windowContents(QStringLiteral("firefox-esr"));
    expectInOrder(xml, readingPageOrder());
    EXPECT_FALSE(xml.contains(QChar(0xFEFF)));
    EXPECT_FALSE(xml.contains(QChar(0xFFFC)));
    // The page's document says its extents are unknown (-1 each): it has no frame rather than
    // that one.
    const auto window = followedWindow();
    ASSERT_TRUE(window);
    for (const UIModel::Element& element : window->index) {
        if (element.frameInWindow) {
            EXPECT_TRUE(element.frameInWindow->width >= 0 && element.frameInWindow->height >= 0)
                << element.properties.role.value_or(QString()).toStdString() << " " << element.frameInWindow->width;
        }
    }

    expectSelectionsAroundTheEmoji(paragraph->element, {{9, 14, 9, 5}, {0, 8, 0, 8}});
    // The document has the focus and its text holds the paragraph as a placeholder: the
    // selection context is the paragraph's.
    expectSelectionContext(UIModel::ElementRangeSelection{kParagraph, 0, 8});
}

TEST_F(ReadingApplicationsTest, ChromiumPage)
{
    if (!start(QStringLiteral("chromium"),
               // Its profile goes to the test's private configuration folder (a profile folder of
               // its own is another test's).
               {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--password-store=basic"),
                QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                QStringLiteral("--disable-quic"), QUrl::fromLocalFile(fixturePath("page.html")).toString()}))
        GTEST_SKIP() << "chromium is not installed";
    const auto paragraph =
        waitForElement([](const Seen& seen) { return seen.value == kParagraph && seen.role != u"AXStaticText"; });
    ASSERT_TRUE(paragraph) << "the page's paragraph never appeared";

    // The entry runs a launcher script; the window's class names it.
    const auto pid = test::resultOf(accessibility().processIdentifier(paragraph->element));
    ASSERT_TRUE(pid);
    const auto running = test::resultOf(accessibility().runningApplication(*pid));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("chromium"));

    const QString xml = windowContents(QStringLiteral("chromium"));
    expectInOrder(xml, readingPageOrder());

    expectSelectionsAroundTheEmoji(paragraph->element, {{9, 13, 9, 4}, {0, 8, 0, 8}});
    expectSelectionContext(UIModel::ElementRangeSelection{kParagraph, 0, 8});
}

TEST_F(ReadingApplicationsTest, WriterDocument)
{
    QTemporaryDir profile;
    if (const auto missing = startWriter(profile))
        GTEST_SKIP() << *missing;
    const auto closing = waitForElement([](const Seen& seen) { return seen.value == u"closing line"; });
    ASSERT_TRUE(closing) << "the document's last paragraph never appeared";

    // soffice.bin runs for eight entries; the window's class names Writer's.
    const auto pid = test::resultOf(accessibility().processIdentifier(closing->element));
    ASSERT_TRUE(pid);
    const auto running = test::resultOf(accessibility().runningApplication(*pid));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("libreoffice-writer"));

    // The same document, read twice, reads in the same order: the document's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QString xml = windowContents(QStringLiteral("libreoffice-writer"));
        expectInOrder(xml, {QStringLiteral("Quarterly notes"), kParagraph, QStringLiteral("first item"),
                            QStringLiteral("second item"), QStringLiteral("cell A1"), QStringLiteral("cell B1"),
                            QStringLiteral("cell A2"), QStringLiteral("cell B2"), QStringLiteral("closing line")});
        // Writer draws its bullets with a character of its symbol font (private use): they read
        // as bullets.
        EXPECT_TRUE(xml.contains(QStringLiteral("\u2022 first item"))) << xml.toStdString();
        EXPECT_FALSE(xml.contains(QRegularExpression(QStringLiteral("[\\x{E000}-\\x{F8FF}]")))) << xml.toStdString();
        // The window's title is the window's, not repeated by the pane inside it.
        EXPECT_EQ(xml.count(QStringLiteral("document.fodt - LibreOffice Writer")), 2) << xml.toStdString();
        monitor->stop();
        test::waitUntil([&] { return monitor->isIdle(); }, 10000);
        monitor.reset();
    }

    // The cursor is in the heading: a panel and the heading both say they have the focus, and
    // the heading's selection is the context.
    const auto heading = waitForElement([](const Seen& seen) { return seen.value == u"Quarterly notes"; });
    ASSERT_TRUE(heading);
    ASSERT_TRUE(selectText(heading->element, 10, 15));
    expectSelectionContext(UIModel::ElementRangeSelection{QStringLiteral("Quarterly notes"), 10, 5});

    // Writer counts offsets in UTF-16 units though it says it is GTK.
    const auto paragraph = waitForElement(hasParagraphText);
    ASSERT_TRUE(paragraph);
    expectSelectionsAroundTheEmoji(paragraph->element, {{9, 14, 9, 5}, {0, 8, 0, 8}});
}

TEST_F(ReadingApplicationsTest, APostInsertedOnTopReadsFirst)
{
    QTemporaryDir profile;
    if (!start(QStringLiteral("firefox-esr"), {QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile.path(),
                                               QUrl::fromLocalFile(fixturePath("article.html")).toString()}))
        GTEST_SKIP() << "firefox-esr is not installed";
    const auto button = waitForElement([](const Seen& seen) { return seen.title == u"Load newer"; });
    ASSERT_TRUE(button) << "the page's button never appeared";
    expectInOrder(windowContents(QStringLiteral("firefox-esr")), {QStringLiteral("Older post"), QStringLiteral("Tides")});
    monitor->stop();
    test::waitUntil([&] { return monitor->isIdle(); }, 10000);
    monitor.reset();

    // The page puts a post above the older one; read again, the newest comes first.
    ASSERT_TRUE(press(button->element));
    ASSERT_TRUE(waitForElement([](const Seen& seen) { return seen.value == u"Newest post"; }));
    expectInOrder(windowContents(QStringLiteral("firefox-esr")),
                  {QStringLiteral("Newest post"), QStringLiteral("Older post"), QStringLiteral("Tides")});
}

TEST_F(ReadingApplicationsTest, CalcSheetIsReadAndCalcKeepsAnswering)
{
    QTemporaryDir profile;
    const QString sheet = profile.path() + QStringLiteral("/sheet.fods");
    ASSERT_TRUE(QFile::copy(fixturePath("sheet.fods"), sheet));
    if (!start(QStringLiteral("soffice"),
               {QStringLiteral("--calc"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(profile.path() + QStringLiteral("/user")).toString(),
                sheet}))
        GTEST_SKIP() << "LibreOffice is not installed";
    if (!QFile::exists(QStringLiteral("/usr/lib/libreoffice/program/libvclplug_gtk3lo.so")))
        GTEST_SKIP() << "libreoffice-gtk3 is needed: LibreOffice's own X11 look exposes nothing";
    // The sheet claims two thousand million cells: nothing may walk it to wait for it.
    ASSERT_TRUE(waitForWindowTitled(QStringLiteral("sheet.fods"))) << "Calc's window never appeared";

    const QString xml = windowContents(QStringLiteral("libreoffice-calc"));
    expectInOrder(xml, {QStringLiteral("Station"), QStringLiteral("Height"), QStringLiteral("Time"),
                        QStringLiteral("Breakwater"), QStringLiteral("3.4"), QStringLiteral("noon"),
                        QStringLiteral("Harbour"), QStringLiteral("2.9"), QStringLiteral("dusk")});
    EXPECT_TRUE(stillAnswers()) << "Calc stopped answering after its window was read";

    // The sheet has the focus: the capture's search for the focused element stops at it.
    const auto focused = test::resultOf(FocusedElementWatcher::getCurrent(accessibility()));
    ASSERT_TRUE(focused);
    EXPECT_EQ(test::resultOf(accessibility().copyAttributeValue(*focused, QStringLiteral("role")))->text(),
              QStringLiteral("AXTable"));
    test::resultOf(captureSelectionContext(accessibility(), blacklist));
    EXPECT_TRUE(stillAnswers()) << "Calc stopped answering after the selection capture";
}

TEST_F(ReadingApplicationsTest, GtkFourApplications)
{
    QTemporaryDir folder;
    const QString notes = folder.path() + QStringLiteral("/notes.txt");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Tide table notes\nBreakwater at noon\n");
    }
    if (!start(QStringLiteral("gnome-text-editor"), {QStringLiteral("--standalone"), notes}))
        GTEST_SKIP() << "gnome-text-editor is not installed";
    const auto text = waitForElement([](const Seen& seen) { return seen.value.contains(u"Breakwater at noon"); });
    ASSERT_TRUE(text) << "the editor's text never appeared";
    const QString xml = windowContents(QStringLiteral("org.gnome.TextEditor"));
    expectInOrder(xml, {QStringLiteral("Breakwater at noon")});

    // The words the user selects in the editor are the selection context.
    // (GTK 4 takes the focus but answers false.)
    focus(text->element);
    ASSERT_TRUE(selectText(text->element, 17, 27));
    expectSelectionContext(UIModel::ElementRangeSelection{text->value, 17, 10});
    monitor->stop();
    test::waitUntil([&] { return monitor->isIdle(); }, 10000);
    monitor.reset();
    application.reset();

    // The calculator's display holds what the user typed; its keys are enabled.
    ASSERT_TRUE(start(QStringLiteral("gnome-calculator"), {}));
    const auto display =
        waitForElement([](const Seen& seen) { return seen.role == u"AXTextArea" || seen.role == u"AXTextField"; });
    ASSERT_TRUE(display) << "the calculator's display never appeared";
    ASSERT_TRUE(type(display->element, QStringLiteral("12\u00d73")));
    const QString calculator = windowContents(QStringLiteral("org.gnome.Calculator"));
    expectInOrder(calculator, {QStringLiteral("12\u00d73")});
    EXPECT_FALSE(calculator.contains(QStringLiteral("disabled"))) << calculator.toStdString();
}

TEST_F(ReadingApplicationsTest, AnApplicationWithoutADesktopEntryGoesByItsWindowsClass)
{
    // Debian installs Qt Designer without a desktop entry.
    const QString designer = QStringLiteral("/usr/lib/qt6/bin/designer");
    QStringList identities;
    for (int run = 0; run < 2; ++run) {
        if (!start(designer, {}))
            GTEST_SKIP() << "designer-qt6 is not installed";
        ASSERT_TRUE(waitForWindowTitled(QStringLiteral("Designer"))) << "Designer's window never appeared";
        const auto running = test::resultOf(accessibility().runningApplication(processIdentifier()));
        ASSERT_TRUE(running);
        identities.push_back(running->bundleIdentifier.value_or(QString()));
        application.reset();
    }
    EXPECT_FALSE(identities[0].isEmpty());
    EXPECT_EQ(identities[0], identities[1]);
}

TEST_F(ReadingApplicationsTest, ChromiumWithAProfileFolderOfItsOwnIsChromium)
{
    QTemporaryDir profile;
    if (!start(QStringLiteral("chromium"),
               {QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"), QStringLiteral("--password-store=basic"),
                QStringLiteral("--disable-gpu"), QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                QStringLiteral("--disable-quic"), QStringLiteral("--user-data-dir=") + profile.path(),
                QUrl::fromLocalFile(fixturePath("page.html")).toString()}))
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(waitForWindowTitled(QStringLiteral("Reading test page"))) << "Chromium's window never appeared";
    const auto running = test::resultOf(accessibility().runningApplication(processIdentifier()));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->bundleIdentifier, QStringLiteral("chromium"));
}

// A page's sentences read whole in both browsers: words inside emphasis, code, abbreviations,
// times, quotations and marked text stay in their sentence, sub- and superscripts and edits
// stand where they are, a figure's caption is read, a drop-down reads its chosen option.
class ArticleTest : public ReadingApplicationsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArticleTest, ReadsSentencesWhole)
{
    QTemporaryDir profile;
    const QString browser = QLatin1String(GetParam());
    if (!startBrowser(browser, QUrl::fromLocalFile(fixturePath("article.html")).toString(), profile))
        GTEST_SKIP() << browser.toStdString() << " is not installed";
    ASSERT_TRUE(waitForElement([](const Seen& seen) { return seen.value.contains(u"stay in the sentence"); }))
        << "the page's paragraph never appeared";
    const QString xml = windowContents(browser);
    expectInOrder(xml, {QStringLiteral("The gauge read 3.4 metres at noon by gauge-7, HW at 12:00,"),
                        QStringLiteral("marked; H2O and old new term stay in the sentence."),
                        QStringLiteral("Figure caption text"), QStringLiteral("Breakwater")});
    EXPECT_FALSE(xml.contains(QChar(0xFFFC))) << xml.toStdString();
    // A list item with a list inside reads its own words; its sub-items are elements of their own.
    EXPECT_FALSE(xml.contains(QStringLiteral("Outer item \u25e6 inner one"))) << xml.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Browsers, ArticleTest, ::testing::Values("firefox-esr", "chromium"));

// A page longer than the window: what is scrolled away is read (marked as out of view), what
// the page hides is not.
class LongPageTest : public ReadingApplicationsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongPageTest, ReadsWhatIsScrolledAwayAndMarksIt)
{
    QTemporaryDir profile;
    const QString browser = QLatin1String(GetParam());
    if (!startBrowser(browser, QUrl::fromLocalFile(fixturePath("long.html")).toString(), profile))
        GTEST_SKIP() << browser.toStdString() << " is not installed";
    ASSERT_TRUE(waitForElement([](const Seen& seen) { return seen.value == u"Top of the long page"; }))
        << "the page's heading never appeared";
    const QString xml = windowContents(browser);
    expectInOrder(xml, {QStringLiteral("Top of the long page"), QStringLiteral("Filler paragraph 1 keeps"),
                        QStringLiteral("Filler paragraph 120 keeps"), QStringLiteral("typed name"),
                        QStringLiteral("Draft first line"), QStringLiteral("Draft second line"),
                        QStringLiteral("Framed words"), QStringLiteral("Footer words")});
    EXPECT_FALSE(xml.contains(QStringLiteral("Hidden words"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("Invisible words"))) << xml.toStdString();
    auto lineWith = [&](const QString& text) {
        const qsizetype at = xml.indexOf(text);
        if (at < 0)
            return QString();
        const qsizetype start = xml.lastIndexOf(u'\n', at) + 1;
        return xml.mid(start, xml.indexOf(u'\n', at) - start);
    };
    EXPECT_FALSE(lineWith(QStringLiteral("Top of the long page")).contains(QStringLiteral("offscreen")));
    EXPECT_TRUE(lineWith(QStringLiteral("Footer words")).contains(QStringLiteral("offscreen=\"1\"")))
        << lineWith(QStringLiteral("Footer words")).toStdString();
    EXPECT_TRUE(lineWith(QStringLiteral("Filler paragraph 120 keeps")).contains(QStringLiteral("offscreen=\"1\"")));
}

INSTANTIATE_TEST_SUITE_P(Browsers, LongPageTest, ::testing::Values("firefox-esr", "chromium"));

// A page that puts a post on top while the monitor follows it: the change the page announces
// brings the post into the window contents, in the page's order, without a full traversal.
class FollowedPageTest : public ReadingApplicationsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FollowedPageTest, APostInsertedOnTopIsReadWithoutAFullTraversal)
{
    QTemporaryDir profile;
    const QString browser = QLatin1String(GetParam());
    if (!startBrowser(browser, QUrl::fromLocalFile(fixturePath("article.html")).toString(), profile))
        GTEST_SKIP() << browser.toStdString() << " is not installed";
    const auto button = waitForElement([](const Seen& seen) { return seen.title == u"Load newer"; });
    ASSERT_TRUE(button) << "the page's button never appeared";
    expectInOrder(windowContents(browser), {QStringLiteral("Older post"), QStringLiteral("Tides")});
    const auto before = followedWindow();
    ASSERT_TRUE(before);

    ASSERT_TRUE(press(button->element));
    QString xml;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            xml = currentContents();
            return xml.contains(QStringLiteral("Newest post"));
        },
        60000))
        << xml.toStdString();
    expectInOrder(xml, {QStringLiteral("Newest post"), QStringLiteral("Older post"), QStringLiteral("Tides")});
    EXPECT_EQ(xml.count(QStringLiteral("Older post")), 1) << xml.toStdString();
    // A full traversal stamps the window anew: the post came with the page's change instead.
    const auto after = followedWindow();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->window.timestamp, before->window.timestamp) << "the post came only with a full traversal";
}

INSTANTIATE_TEST_SUITE_P(Browsers, FollowedPageTest, ::testing::Values("firefox-esr", "chromium"));

// Reading a page costs a few calls per element, as reading a toolkit's window does, also where
// the toolkit's cache of its tree does not hold the page: Chromium's bridge fills that cache once,
// when a client first listens to events, and a screen reader already running when the browser
// starts leaves it holding the windows only.
TEST_F(ReadingApplicationsTest, ReadingAChromiumPageCostsAFewCallsPerElement)
{
    QDBusMessage listen =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                                       QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    listen.setArguments({QStringLiteral("object:children-changed")});
    ASSERT_EQ(accessibilityBus().call(listen, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    QTemporaryDir profile;
    if (!startBrowser(QStringLiteral("chromium"), QUrl::fromLocalFile(fixturePath("article.html")).toString(), profile))
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(waitForElement([](const Seen& seen) { return seen.value.contains(u"stay in the sentence"); }))
        << "the page's paragraph never appeared";
    windowContents(QStringLiteral("chromium"));
    const auto keys = monitor->currentKeys();
    ASSERT_TRUE(keys);
    const auto window = monitor->elementReference(keys->windowKey);
    ASSERT_TRUE(window);

    // The elements a traversal visits: the window's tree as its children lists give it.
    qsizetype visited = 0;
    QList<a11y::Element> frontier{*window};
    while (!frontier.isEmpty()) {
        const a11y::Element element = frontier.takeLast();
        ++visited;
        const auto children = test::resultOf(accessibility().copyAttributeValue(element, QStringLiteral("children")));
        for (const a11y::Value& item : children ? children->list().value_or(QList<a11y::Value>()) : QList<a11y::Value>())
            if (item.element())
                frontier.push_back(*item.element());
    }
    ASSERT_GT(visited, 50);
    const QDBusMessage items = accessibilityBus().call(
        QDBusMessage::createMethodCall(window->service(), QStringLiteral("/org/a11y/atspi/cache"),
                                       QStringLiteral("org.a11y.atspi.Cache"), QStringLiteral("GetItems")),
        QDBus::Block, 5000);
    const QDBusArgument cached = items.arguments().value(0).value<QDBusArgument>();
    qsizetype cachedItems = 0;
    cached.beginArray();
    while (!cached.atEnd()) {
        cached.beginStructure();
        while (!cached.atEnd())
            cached.asVariant();
        cached.endStructure();
        ++cachedItems;
    }
    cached.endArray();
    ASSERT_LT(cachedItems, visited / 2) << "Chromium's tree cache holds the page";

    const quint64 before = accessibility().callCount();
    bool done = false;
    ASSERT_TRUE(monitor->startTraversalJob(keys->applicationKey, keys->windowKey, *window, 100, 100000,
                                           [&done](double) { done = true; }));
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 60000));
    const quint64 calls = accessibility().callCount() - before;
    RecordProperty("calls", int(calls));
    RecordProperty("visited", int(visited));
    EXPECT_LE(double(calls), 4.0 * double(visited)) << calls << " calls for " << visited << " elements";
}

// A selection across paragraphs is the selection context whole: the words of each paragraph
// it covers, each on a line of its own, whether a page's document or a word processor's
// paragraphs hold the parts.
class SelectionAcrossParagraphsTest : public ReadingApplicationsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SelectionAcrossParagraphsTest, IsTheSelectionContextWhole)
{
    QTemporaryDir profile;
    const QString browser = QLatin1String(GetParam());
    if (!startBrowser(browser, QUrl::fromLocalFile(fixturePath("selection.html")).toString(), profile))
        GTEST_SKIP() << browser.toStdString() << " is not installed";
    ASSERT_TRUE(waitForElement([](const Seen& seen) { return seen.value == u"Closing words"; }))
        << "the page's paragraph never appeared";
    // As in use, the monitor follows the browser (Chromium marks its page focused only then).
    windowContents(browser);
    expectSelectionContext(UIModel::ElementSomeRangeSelection{
        QStringLiteral("notes\nFirst paragraph\nPost title\nSecond paragraph with emphasis and a link\nClosing")});
}

INSTANTIATE_TEST_SUITE_P(Browsers, SelectionAcrossParagraphsTest, ::testing::Values("firefox-esr", "chromium"));

TEST_F(ReadingApplicationsTest, WriterSelectionAcrossParagraphsIsTheSelectionContextWhole)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is needed to extend the selection as a user's keys do";
    QTemporaryDir profile;
    if (const auto missing = startWriter(profile))
        GTEST_SKIP() << *missing;
    const auto heading = waitForElement([](const Seen& seen) { return seen.value == u"Quarterly notes"; });
    ASSERT_TRUE(heading) << "the document's heading never appeared";

    // "notes" in the heading, then on to the end of the next paragraph with the keyboard.
    ASSERT_TRUE(selectText(heading->element, 10, 15));
    expectSelectionContext(UIModel::ElementRangeSelection{QStringLiteral("Quarterly notes"), 10, 5});
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("shift+Down"), QStringLiteral("shift+End")}),
              0);
    expectSelectionContext(UIModel::ElementSomeRangeSelection{QStringLiteral("notes\n") + kParagraph});
}
