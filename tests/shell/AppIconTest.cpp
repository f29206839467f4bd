// Icons of applications: the window's own, the entry's theme icon or image file, and the
// generic one; a theme of our own in a temporary folder stands for the desktop's.
#include "core/preferences/InMemoryPreferences.h"
#include "core/stores/AppDirectoriesStore.h"
#include "platform/accessibility/FakeAccessibility.h"
#include "platform/filesystem/FakeWatchers.h"
#include "platform/x11/FakeWindowServer.h"
#include "shell/apps/AppIcon.h"
#include "shell/apps/AppsDiscoveryService.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;
using vx::test::waitUntil;

namespace {

QImage filled(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The colour in the middle of the icon drawn at 32 pixels.
QRgb colourOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

DesktopEntry withIcon(const QString& icon)
{
    DesktopEntry entry;
    entry.path = QStringLiteral("/apps/tool.desktop");
    entry.id = QStringLiteral("tool");
    entry.name = QStringLiteral("Tool");
    entry.icon = icon;
    return entry;
}

// A small icon theme with one green application icon.
struct Theme {
    Theme()
    {
        const QString base = folder.filePath(QStringLiteral("vx-test-theme"));
        QDir().mkpath(base + QStringLiteral("/32x32/apps"));
        QFile index(base + QStringLiteral("/index.theme"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=vx-test-theme\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        index.close();
        EXPECT_TRUE(filled(32, qRgb(0, 255, 0)).save(base + QStringLiteral("/32x32/apps/org.vx.Green.png")));
        QIcon::setThemeSearchPaths({folder.path()});
        QIcon::setThemeName(QStringLiteral("vx-test-theme"));
    }
    ~Theme() { QIcon::setThemeName(QString()); }
    QTemporaryDir folder;
};

} // namespace

TEST(AppIcon, TheWindowsIconThenTheEntrysThenTheGenericOne)
{
    Theme theme;
    QTemporaryDir files;
    const QString red = files.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(filled(48, qRgb(255, 0, 0)).save(red));
    const QString notAnImage = files.filePath(QStringLiteral("fake.png"));
    QFile fake(notAnImage);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not an image at all");
    fake.close();

    const QRgb generic = colourOf(genericApplicationIcon());
    EXPECT_FALSE(genericApplicationIcon().isNull());

    EXPECT_EQ(colourOf(appIcon(withIcon(QStringLiteral("org.vx.Green")), {filled(16, qRgb(0, 0, 255))})), qRgb(0, 0, 255));
    EXPECT_EQ(colourOf(appIcon(withIcon(QStringLiteral("org.vx.Green")))), qRgb(0, 255, 0));
    EXPECT_EQ(colourOf(appIcon(withIcon(QStringLiteral("org.vx.Green.png")))), qRgb(0, 255, 0));
    EXPECT_EQ(colourOf(appIcon(withIcon(red))), qRgb(255, 0, 0));
    for (const QString& missing :
         {QString(), QStringLiteral("org.vx.Missing"), notAnImage, files.filePath(QStringLiteral("absent.png")),
          QStringLiteral("relative/red.png"), files.path()})
        EXPECT_EQ(colourOf(appIcon(withIcon(missing))), generic) << missing.toStdString();
}

TEST(AppIcon, ARunningApplicationShowsItsWindowsIcon)
{
    QTemporaryDir data;
    const QString entry = data.path() + QStringLiteral("/applications/org.vx.Runner.desktop");
    QDir().mkpath(QFileInfo(entry).path());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Runner\n");
    file.close();

    InMemoryPreferences preferences;
    AppDirectoriesStore store(preferences);
    FakeWindowServer windows;
    FakeAccessibility accessibility;
    ClientWindow client;
    client.id = 9;
    client.processIdentifier = 900;
    windows.setClientWindows({client});
    windows.setWindowIcons(9, {filled(16, qRgb(255, 255, 0)), filled(32, qRgb(255, 255, 0))});
    accessibility.setRunningApplication(900, RunningApplication{900, QStringLiteral("org.vx.Runner"), std::nullopt});
    QList<FakeDirectoryWatcher*> watchers;
    AppsDiscoveryService service({store, windows, accessibility, FakeDirectoryWatcher::factory(watchers), {data.path()}});
    ASSERT_TRUE(waitUntil([&] { return service.appsSeenRunning().size() == 1 && !service.isRefreshing(); }));
    const DesktopEntry running = *service.appsSeenRunning().cbegin();
    EXPECT_EQ(colourOf(service.appIcon(running)), qRgb(255, 255, 0));

    windows.setClientWindows({});
    ASSERT_TRUE(waitUntil([&] { return service.appsSeenRunning().isEmpty(); }));
    EXPECT_EQ(colourOf(service.appIcon(running)), colourOf(genericApplicationIcon()));
}
