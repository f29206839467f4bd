#include "core/files/HomeFolder.h"

#include <gtest/gtest.h>

#include <QDir>

namespace vx {
namespace {

TEST(HomeFolder, TildeIsTheHomeFolderAndNothingElse)
{
    struct Row {
        QString path;
        QString home;
        QString expanded;
        QString abbreviated;
    };
    const QString bob = QStringLiteral("/home/bob");
    const std::vector<Row> rows = {
        {"~", bob, bob, "~"},
        {"~/", bob, "/home/bob/", "~/"},
        {"~/Applications", bob, "/home/bob/Applications", "~/Applications"},
        {"~bob/x", bob, "~bob/x", "~bob/x"},
        {"~other/x", bob, "~other/x", "~other/x"},
        {"~~", bob, "~~", "~~"},
        {"/opt/~/x", bob, "/opt/~/x", "/opt/~/x"},
        {"", bob, "", ""},
        {"/home/bob", bob, "/home/bob", "~"},
        {"/home/bob/", bob, "/home/bob/", "~/"},
        {"/home/bob/notes/a.txt", bob, "/home/bob/notes/a.txt", "~/notes/a.txt"},
        {"/home/bob//a", bob, "/home/bob//a", "~//a"},
        // Only the same letters, another folder.
        {"/home/bobby", bob, "/home/bobby", "/home/bobby"},
        {"/home/bobby/x", bob, "/home/bobby/x", "/home/bobby/x"},
        {"/home", bob, "/home", "/home"},
        {"home/bob/x", bob, "home/bob/x", "home/bob/x"},
        // A home written with trailing separators is the same folder.
        {"~", "/home/bob//", bob, "~"},
        {"~/x", "/home/bob/", "/home/bob/x", "~/x"},
        {"/home/bob/x", "/home/bob/", "/home/bob/x", "~/x"},
        {"/home/bob", "/home/bob/", "/home/bob", "~"},
        // A home at the root is never written "~".
        {"~", "/", "/", "~"},
        {"~/x", "/", "/x", "~/x"},
        {"/", "/", "/", "/"},
        {"/x", "/", "/x", "/x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString() + " with home " + row.home.toStdString());
        EXPECT_EQ(homeFolder::expandingTilde(row.path, row.home), row.expanded);
        EXPECT_EQ(homeFolder::abbreviatingTilde(row.path, row.home), row.abbreviated);
    }
}

TEST(HomeFolder, TheDefaultIsTheUsersHome)
{
    EXPECT_EQ(homeFolder::path(), QDir::homePath());
    EXPECT_EQ(homeFolder::expandingTilde(QStringLiteral("~/Applications")),
              QDir::homePath() + QStringLiteral("/Applications"));
    EXPECT_EQ(homeFolder::abbreviatingTilde(QDir::homePath() + QStringLiteral("/x")), QStringLiteral("~/x"));
}

} // namespace
} // namespace vx
