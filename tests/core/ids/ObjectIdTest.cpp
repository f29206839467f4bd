#include "core/ids/ObjectId.h"
#include "core/ids/ObjectIdGenerator.h"
#include "core/preferences/InMemoryPreferences.h"

#include <gtest/gtest.h>

#include <QSet>

#include <mutex>
#include <thread>
#include <vector>

using namespace vx;

namespace {

ObjectIdGenerator fixedGenerator(std::uint32_t counterSeed, double seconds = 1767225600.0)
{
    return ObjectIdGenerator({0x01, 0x02, 0x03, 0x04, 0x05}, counterSeed, [seconds] { return seconds; });
}

QString describe(const ObjectId::Bytes& bytes)
{
    return ObjectId(bytes).description();
}

} // namespace

TEST(ObjectId, LaysOutTimeRandomAndCounterBigEndian)
{
    auto generator = fixedGenerator(0x0A0B0B, 1767225600.9);
    // 1767225600 = 0x6955B900; counter seed + 1.
    EXPECT_EQ(describe(generator.generate()), QStringLiteral("6955b900"
                                                             "0102030405"
                                                             "0a0b0c"));
}

TEST(ObjectId, ConsecutiveIdentifiersShareTheRandomPartAndCountUp)
{
    const ObjectId first;
    const ObjectId second;
    EXPECT_TRUE(std::equal(first.oid().begin() + 4, first.oid().begin() + 9, second.oid().begin() + 4));
    const auto counter = [](const ObjectId& id) {
        return std::uint32_t(id.oid()[9]) << 16 | std::uint32_t(id.oid()[10]) << 8 | id.oid()[11];
    };
    EXPECT_EQ(counter(second), (counter(first) + 1) & 0xFFFFFF);
    EXPECT_EQ(first.description().size(), 24);
    EXPECT_NE(first, second);
}

TEST(ObjectId, CounterWrapsToZeroAfterFFFFFF)
{
    auto generator = fixedGenerator(0xFFFFFE);
    EXPECT_TRUE(describe(generator.generate()).endsWith(QStringLiteral("ffffff")));
    EXPECT_TRUE(describe(generator.generate()).endsWith(QStringLiteral("000000")));
    EXPECT_TRUE(describe(generator.generate()).endsWith(QStringLiteral("000001")));
}

TEST(ObjectId, ClockOutsideTheFourByteRangeIsPinned)
{
    EXPECT_TRUE(describe(fixedGenerator(0, -5.0).generate()).startsWith(QStringLiteral("00000000")));
    EXPECT_TRUE(describe(fixedGenerator(0, 5.0e9).generate()).startsWith(QStringLiteral("ffffffff")));
    EXPECT_TRUE(describe(fixedGenerator(0, std::nan("")).generate()).startsWith(QStringLiteral("00000000")));
}

TEST(ObjectId, HexStringRoundTripsInEitherCase)
{
    const ObjectId id;
    EXPECT_EQ(ObjectId::fromHexString(id.description()), id);
    EXPECT_EQ(ObjectId::fromHexString(id.description().toUpper()), id);
    const ObjectId known = ObjectId::fromHexString(u"6955b90001020304050a0b0c");
    EXPECT_EQ(known.timestamp(), QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC));
    EXPECT_EQ(qHash(known), qHash(ObjectId::fromHexString(u"6955B90001020304050A0B0C")));
}

TEST(ObjectId, HexStringErrorsCarryTheirTexts)
{
    struct Case {
        QString text;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("69559a0001020304050a0b0"),
         QStringLiteral("Cannot create ObjectId from 69559a0001020304050a0b0. Length must be 24")},
        {QString(), QStringLiteral("Cannot create ObjectId from . Length must be 24")},
        {QStringLiteral("6955zz0001020304050a0b0c"), QStringLiteral("Invalid hexadecimal character zz")},
        {QStringLiteral("69559a0001020304050a0b0g"), QStringLiteral("Invalid hexadecimal character 0g")},
        // 22 digits and one two-byte character: 24 UTF-8 bytes, the last pair is cut short.
        {QStringLiteral("69559a0001020304050a0b") + QChar(0x00E9),
         QStringLiteral("Invalid hexadecimal character ") + QChar(0x00E9)},
        // 20 digits and two two-byte characters: the eleventh pair holds both, nothing is left.
        {QStringLiteral("69559a0001020304050a") + QChar(0x00E9) + QChar(0x00E9),
         QStringLiteral("Invalid hexadecimal character ") + QChar(0x00E9) + QChar(0x00E9)},
    };
    for (const Case& c : cases) {
        try {
            ObjectId::fromHexString(c.text);
            ADD_FAILURE() << "accepted " << c.text.toStdString();
        } catch (const ObjectId::Error& error) {
            EXPECT_EQ(error.localizedDescription(), c.message);
            EXPECT_EQ(error.code(), ObjectId::Error::Code::invalidHexString);
        }
    }
}

TEST(ObjectId, ConcurrentGenerationNeverRepeats)
{
    std::mutex mutex;
    QSet<ObjectId> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<ObjectId> mine(5000);
            std::lock_guard lock(mutex);
            for (const auto& id : mine)
                seen.insert(id);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(seen.size(), 20000);
}

TEST(InstallationId, IsCreatedOnceAndThenReadBack)
{
    InMemoryPreferences preferences;
    const QString created = objectid_detail::installationId(preferences);
    EXPECT_TRUE(created.startsWith(QStringLiteral("ins_")));
    EXPECT_EQ(created.size(), 4 + 24);
    EXPECT_EQ(preferences.string(QStringLiteral("installation_id")), created);
    EXPECT_EQ(objectid_detail::installationId(preferences), created);

    InMemoryPreferences existing;
    existing.set(QStringLiteral("installation_id"), QStringLiteral("ins_kept"));
    EXPECT_EQ(objectid_detail::installationId(existing), QStringLiteral("ins_kept"));

    // A value of another type is not an identifier: a new one replaces it.
    InMemoryPreferences wrong;
    wrong.set(QStringLiteral("installation_id"), 5);
    EXPECT_TRUE(objectid_detail::installationId(wrong).startsWith(QStringLiteral("ins_")));
}
