#include "chat-protocol/message/SharedText.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(SharedText, CopiesAreIndependentValues)
{
    SharedText original(u"Hello");
    SharedText copy = original;
    original.append(u", world");
    copy.append(u" there");
    EXPECT_EQ(original.toString(), QStringLiteral("Hello, world"));
    EXPECT_EQ(copy.toString(), QStringLiteral("Hello there"));

    SharedText older = original;
    original.append(u"!");
    EXPECT_EQ(older.toString(), QStringLiteral("Hello, world"));
    older.append(u"?");
    EXPECT_EQ(original.toString(), QStringLiteral("Hello, world!"));
    EXPECT_EQ(older.toString(), QStringLiteral("Hello, world?"));
}

TEST(SharedText, TheNewestCopyGrowsInPlaceWhileOlderCopiesKeepTheirText)
{
    SharedText text(QString(100, u'a'));
    text.append(u"b"); // grows the storage to twice the text
    const QChar* storage = text.view().data();
    std::vector<SharedText> snapshots;
    for (int i = 0; i < 50; ++i) {
        snapshots.push_back(text);
        text.append(u"c");
    }
    EXPECT_EQ(text.view().data(), storage); // no copy of the text was made
    EXPECT_EQ(snapshots.front().toString(), QString(100, u'a') + u'b');
    EXPECT_EQ(snapshots.back().size(), 150);
    EXPECT_EQ(text.size(), 151);
}

TEST(SharedText, ComparesAndHashesByText)
{
    SharedText grown(u"ab");
    grown.append(u"c");
    const SharedText whole(u"abc");
    EXPECT_EQ(grown, whole);
    EXPECT_EQ(hashValue(grown), hashValue(whole));
    EXPECT_FALSE(grown == SharedText(u"abd"));
    EXPECT_TRUE(SharedText().isEmpty());
    EXPECT_EQ(SharedText(), SharedText(QString()));

    SharedText moved(u"x");
    SharedText target = std::move(moved);
    EXPECT_EQ(target.toString(), QStringLiteral("x"));
    EXPECT_EQ(moved.size(), 0); // NOLINT(bugprone-use-after-move): a moved-from text is empty
}
