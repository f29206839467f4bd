// The user folders offered for file access, read from user-dirs.dirs in the test's own
// configuration folder.
#include "shell/apps/UserFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace vx;

TEST(UserFolders, TheXdgFoldersInOrderWithoutUnsetOnesOrHome)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config));
    QFile file(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("# written by xdg-user-dirs-update\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/Down\\\"loads\"\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_VIDEOS_DIR=\"$HOME/\"\n"
               "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
               "XDG_DOCUMENTS_DIR=\"/srv/documents/../docs\"\n"
               "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
               "XDG_PICTURES_DIR=relative/not/allowed\n");
    file.close();

    const QString home = QDir::homePath();
    EXPECT_EQ(standardUserFolderURLs(), (QList<QUrl>{QUrl::fromLocalFile(home + QStringLiteral("/Music")),
                                                     QUrl::fromLocalFile(home + QStringLiteral("/Desktop")),
                                                     QUrl::fromLocalFile(QStringLiteral("/srv/docs")),
                                                     QUrl::fromLocalFile(home + QStringLiteral("/Down\"loads"))}));

    ASSERT_TRUE(file.remove());
    EXPECT_TRUE(standardUserFolderURLs().isEmpty());
}

TEST(UserFolders, CloudFoldersHaveNoLinuxCounterpart)
{
    EXPECT_EQ(iCloudDriveDirectoryURL(), std::nullopt);
    EXPECT_TRUE(cloudStorageFolderURLs().isEmpty());
}
