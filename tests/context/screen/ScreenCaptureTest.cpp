// Screen capture over the fake window server: per-item results and their texts, the keys of
// an application's windows, and Privacy Mode (refused windows and applications, blacked-out
// pixels).
#include "context/screen/ScreenCapture.h"
#include "context/monitor/UIMonitor.h"
#include "core/runtime/Executor.h"
#include "platform/x11/FakeWindowServer.h"
#include "tests/context/support/FakeDesktopMonitorTest.h"
#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace vx;
using test::FakeDesktop;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kDesktop = qRgb(10, 20, 30);
const QRgb kEditor = qRgb(200, 0, 0);
const QRgb kMail = qRgb(0, 200, 0);
const QRgb kStray = qRgb(0, 0, 200);

class ScreenCaptureTest : public test::FakeDesktopMonitorTest {
protected:
    void SetUp() override
    {
        FakeDesktopMonitorTest::SetUp();
        editor = desktop.addApp(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        editorWindow = desktop.addWindow(editor, 7, QStringLiteral("Report"), {10, 10, 50, 40});
        desktop.addText(editor, editorWindow, editorWindow, QStringLiteral("text"));
        mail = desktop.addApp(200, QStringLiteral("org.example.Mail"), QStringLiteral("Mail"));
        anonymous = desktop.addApp(300, QString(), QStringLiteral("tool"));
        // Two windows of a process whose start cannot be read.
        accessibility.setRunningApplication(
            400, RunningApplication{400, QStringLiteral("org.example.Tool"), QStringLiteral("Tool")});

        // Bottom to top: the editor, the mail window over its right half, a window nobody
        // owns over its bottom edge, the anonymous tool far away, and the tool's two windows.
        clients = {
            ClientWindow{7, 100, QString(), QRect(10, 10, 50, 40), QRect(), true, false, {}, {}, {}},
            ClientWindow{9, 200, QString(), QRect(40, 20, 50, 40), QRect(), true, false, {}, {}, {}},
            ClientWindow{11, 0, QString(), QRect(10, 45, 20, 10), QRect(), true, false, {}, {}, {}},
            ClientWindow{13, 300, QString(), QRect(150, 10, 20, 20), QRect(), true, false, {}, {}, {}},
            ClientWindow{21, 400, QString(), QRect(120, 60, 10, 10), QRect(), true, false, {}, {}, {}},
            ClientWindow{22, 400, QString(), QRect(140, 60, 10, 10), QRect(), false, false, {}, {}, {}},
        };
        windowServer.setClientWindows(clients);
        windowServer.setDisplays({DisplayInfo{1, QRect(0, 0, 100, 100)}, DisplayInfo{2, QRect(100, 0, 100, 100)}});
        QImage screen(200, 100, QImage::Format_RGB32);
        screen.fill(kDesktop);
        QPainter painter(&screen);
        painter.fillRect(QRect(10, 10, 50, 40), kEditor);
        painter.fillRect(QRect(40, 20, 50, 40), kMail);
        painter.fillRect(QRect(10, 45, 20, 10), kStray);
        painter.end();
        windowServer.setScreenImage(screen);

        makeMonitor();
        workspace.setFrontmostApplication(editor.running);
        monitor->start();
        settle();
        ASSERT_TRUE(monitor->findWindow(desktop.keyOf(editorWindow)));
        blacklist.setBundleIds({QStringLiteral("org.example.Mail")});
    }

    std::shared_ptr<ScreenCapture> makeCapture()
    {
        return test::resultOf(ScreenCapture::create(windowServer, accessibility, *monitor, blacklist, &Executor::main()));
    }

    template <typename E>
    static QString errorText(const CaptureResult<E>& result)
    {
        return result.error() ? result.error()->localizedDescription() : QString();
    }

    FakeWindowServer windowServer;
    QList<ClientWindow> clients;
    FakeDesktop::App editor;
    FakeDesktop::App mail;
    FakeDesktop::App anonymous;
    a11y::Element editorWindow;
};

} // namespace

TEST_F(ScreenCaptureTest, TheSnapshotListsDisplaysApplicationsAndWindows)
{
    const auto capture = makeCapture();
    EXPECT_EQ(capture->content().displays.size(), 2);
    EXPECT_EQ(capture->content().windows.size(), 6);
    QStringList applications;
    for (const RunningApplication& application : capture->content().applications)
        applications.push_back(application.bundleIdentifier.value_or(QStringLiteral("-")));
    EXPECT_EQ(applications, (QStringList{QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Mail"), QString(),
                                         QStringLiteral("org.example.Tool")}));
    EXPECT_FALSE(capture->content().windows[2].owningApplication);

    windowServer.setCanCaptureScreen(false);
    const auto failure =
        test::failureOf(ScreenCapture::create(windowServer, accessibility, *monitor, blacklist, &Executor::main()));
    const auto error = test::errorAs<ScreenCaptureError>(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Screen capture is unavailable: The screen's pixels cannot be read"));
}

TEST_F(ScreenCaptureTest, WindowsByKeyGiveOneResultEach)
{
    const auto capture = makeCapture();
    const QString key = desktop.keyOf(editorWindow);
    const auto results = test::resultOf(capture->captureWindows({key, QStringLiteral("1-2-3"), key}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(errorText(results.at(QStringLiteral("1-2-3"))), QStringLiteral("Failed to capture window: Window not found"));
    const QImage* image = results.at(key).image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(50, 40));
    EXPECT_EQ(image->pixel(0, 0), kEditor);
    // The blocked mail window lies over the editor's right part, the unowned one over its
    // bottom edge: both are black in the editor's picture.
    EXPECT_EQ(image->pixel(35, 15), kBlack);
    EXPECT_EQ(image->pixel(5, 38), kBlack);
    EXPECT_EQ(image->pixel(25, 5), kEditor);

    EXPECT_TRUE(test::resultOf(capture->captureWindows({})).empty());

    // A window opened after the snapshot is not found, even when the monitor knows it.
    const a11y::Element later = desktop.addWindow(editor, 8, QStringLiteral("Later"));
    workspace.activate(editor.running);
    settle();
    ASSERT_TRUE(monitor->findWindow(desktop.keyOf(later)));
    const auto laterResults = test::resultOf(capture->captureWindows({desktop.keyOf(later)}));
    EXPECT_EQ(errorText(laterResults.at(desktop.keyOf(later))),
              QStringLiteral("Failed to capture window: Window not found"));

    windowServer.setCaptureError(QStringLiteral("the server said no"));
    const auto failed = test::resultOf(capture->captureWindows({key}));
    EXPECT_EQ(errorText(failed.at(key)),
              QStringLiteral("Failed to capture window: Failed to capture window: the server said no"));
}

TEST_F(ScreenCaptureTest, WindowsOfBlockedOrUnknownApplicationsAreRefused)
{
    const auto capture = makeCapture();
    auto refusal = [&](quint32 id) {
        const auto error = test::errorAs<CaptureWindowError>(test::failureOf(capture->captureWindowWithId(id)));
        return error ? error->localizedDescription() : QString();
    };
    EXPECT_EQ(refusal(9), QStringLiteral("Window is from a blacklisted app (org.example.Mail)"));
    EXPECT_EQ(refusal(11), QStringLiteral("Window is from a blacklisted app ()"));
    EXPECT_EQ(refusal(13), QStringLiteral("Window is from a blacklisted app ()"));
    EXPECT_EQ(refusal(99), QStringLiteral("Window not found"));
    // The blocked set is read at every check.
    blacklist.setBundleIds({});
    EXPECT_EQ(test::resultOf(capture->captureWindowWithId(9)).pixel(0, 0), kMail);
    EXPECT_EQ(windowServer.captures(), 1);
}

TEST_F(ScreenCaptureTest, TheWindowsOfOneApplication)
{
    const auto capture = makeCapture();
    auto appError = [&](const QString& bundleId) {
        const auto error = test::errorAs<CaptureAppWindowsError>(test::failureOf(capture->captureAppWindows(bundleId)));
        return error ? error->localizedDescription() : QString();
    };
    EXPECT_EQ(appError(QString()), QStringLiteral("App is blacklisted"));
    EXPECT_EQ(appError(QStringLiteral("org.example.Mail")), QStringLiteral("App is blacklisted"));
    EXPECT_EQ(appError(QStringLiteral("org.example.None")), QStringLiteral("App not found or has no windows"));

    const auto results = test::resultOf(capture->captureAppWindows(QStringLiteral("org.example.Editor")));
    ASSERT_EQ(results.size(), 1u);
    // The key has the model's window-key form, so it matches the monitor's.
    EXPECT_EQ(results.begin()->first, desktop.keyOf(editorWindow));
    EXPECT_TRUE(results.begin()->second.ok());

    // Without a readable process start both windows are "unknown" and collapse into one
    // entry; the off-screen one fails inside its entry.
    const auto tool = test::resultOf(capture->captureAppWindows(QStringLiteral("org.example.Tool")));
    ASSERT_EQ(tool.size(), 1u);
    EXPECT_EQ(tool.begin()->first, QStringLiteral("unknown"));
    EXPECT_EQ(errorText(tool.begin()->second), QStringLiteral("Failed to capture window: The window is not on screen"));
}

TEST_F(ScreenCaptureTest, DisplaysWithBlockedWindowsBlackedOut)
{
    const auto capture = makeCapture();
    const auto all = test::resultOf(capture->captureAllDisplays());
    ASSERT_EQ(all.size(), 2u);
    const QImage* left = all.at(1).image();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), QSize(100, 100));
    EXPECT_EQ(left->pixel(15, 15), kEditor);
    EXPECT_EQ(left->pixel(80, 50), kBlack); // the blocked mail window
    EXPECT_EQ(left->pixel(15, 50), kBlack); // the window nobody owns
    EXPECT_EQ(left->pixel(95, 95), kDesktop);
    const QImage* right = all.at(2).image();
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixel(55, 15), kBlack);   // the tool without a bundle identifier
    EXPECT_EQ(right->pixel(25, 65), kDesktop); // the other tool's window, allowed

    // Once Mail is allowed, only what lies above it and is blocked stays black.
    blacklist.setBundleIds({});
    const QImage allowed = test::resultOf(capture->captureDisplay(1));
    EXPECT_EQ(allowed.pixel(80, 50), kMail);
    EXPECT_EQ(allowed.pixel(15, 50), kBlack);

    const auto some = test::resultOf(capture->captureDisplays({2, 42}));
    ASSERT_EQ(some.size(), 2u);
    EXPECT_TRUE(some.at(2).ok());
    EXPECT_EQ(errorText(some.at(42)), QStringLiteral("Failed to capture display: Display not found"));
    EXPECT_TRUE(test::resultOf(capture->captureDisplays({})).empty());

    windowServer.setCaptureError(QStringLiteral("the server said no"));
    const auto failed = test::resultOf(capture->captureDisplays({1}));
    EXPECT_EQ(errorText(failed.at(1)),
              QStringLiteral("Failed to capture display: Failed to capture display: the server said no"));
}
