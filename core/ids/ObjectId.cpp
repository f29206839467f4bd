#include "core/ids/ObjectId.h"

#include "core/ids/ObjectIdGenerator.h"
#include "core/preferences/Preferences.h"
#include "core/runtime/Log.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <openssl/rand.h>

#include <chrono>
#include <cmath>

namespace vx {
namespace {

constexpr std::uint32_t kCounterLimit = 1u << 24;

double systemSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

template <size_t N>
std::array<std::uint8_t, N> secureRandomBytes()
{
    std::array<std::uint8_t, N> bytes{};
    if (RAND_bytes(bytes.data(), int(N)) != 1) {
        // No identifier may be made from a predictable value.
        log::fatal("ObjectIDGenerator", QStringLiteral("the secure random source failed"));
    }
    return bytes;
}

int hexValue(QStringView grapheme)
{
    if (grapheme.size() != 1)
        return -1;
    const char16_t c = grapheme.at(0).unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

ObjectIdGenerator::ObjectIdGenerator()
    : randomNumber_(secureRandomBytes<5>())
    , counter_([] {
        const auto seed = secureRandomBytes<3>();
        return std::uint32_t(seed[0]) | std::uint32_t(seed[1]) << 8 | std::uint32_t(seed[2]) << 16;
    }())
    , clock_(systemSeconds)
{
}

ObjectIdGenerator::ObjectIdGenerator(std::array<std::uint8_t, 5> randomNumber, std::uint32_t counterSeed, Clock clock)
    : randomNumber_(randomNumber)
    , counter_(counterSeed)
    , clock_(std::move(clock))
{
}

ObjectIdGenerator& ObjectIdGenerator::shared()
{
    static ObjectIdGenerator generator;
    return generator;
}

ObjectId::Bytes ObjectIdGenerator::generate()
{
    std::uint32_t expected = kCounterLimit;
    counter_.compare_exchange_strong(expected, 0);

    // Four bytes hold 1970 to 2106; a clock outside that range is pinned to its ends.
    const double now = clock_();
    std::uint32_t seconds = 0;
    if (std::isfinite(now) && now > 0)
        seconds = now >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(std::trunc(now));

    const std::uint32_t count = counter_.fetch_add(1) + 1;

    ObjectId::Bytes bytes{};
    bytes[0] = std::uint8_t(seconds >> 24);
    bytes[1] = std::uint8_t(seconds >> 16);
    bytes[2] = std::uint8_t(seconds >> 8);
    bytes[3] = std::uint8_t(seconds);
    for (size_t i = 0; i < randomNumber_.size(); ++i)
        bytes[4 + i] = randomNumber_[i];
    bytes[9] = std::uint8_t(count >> 16);
    bytes[10] = std::uint8_t(count >> 8);
    bytes[11] = std::uint8_t(count);
    return bytes;
}

ObjectId::ObjectId() : oid_(ObjectIdGenerator::shared().generate()) {}

ObjectId ObjectId::fromHexString(QStringView text)
{
    if (text.toUtf8().size() != 24) {
        throw Error(QStringLiteral("Cannot create ObjectId from ") + text.toString() + QStringLiteral(". Length must be ")
                    + QStringLiteral("24"));
    }
    // Pairs of user-perceived characters, as the text form is read character by character.
    QString owned = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, owned);
    auto nextCharacter = [&]() -> QStringView {
        const qsizetype start = finder.position();
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            return {};
        return QStringView(owned).mid(start, end - start);
    };
    Bytes bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        const QStringView high = nextCharacter();
        const QStringView low = nextCharacter();
        const int h = hexValue(high);
        const int l = hexValue(low);
        if (h < 0 || l < 0)
            throw Error(QStringLiteral("Invalid hexadecimal character ") + high.toString() + low.toString());
        bytes[i] = std::uint8_t(h << 4 | l);
    }
    return ObjectId(bytes);
}

QString ObjectId::description() const
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text(qsizetype(oid_.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < oid_.size(); ++i) {
        text[qsizetype(2 * i)] = QLatin1Char(digits[oid_[i] >> 4]);
        text[qsizetype(2 * i + 1)] = QLatin1Char(digits[oid_[i] & 0x0F]);
    }
    return text;
}

QDateTime ObjectId::timestamp() const
{
    const std::uint32_t seconds =
        std::uint32_t(oid_[0]) << 24 | std::uint32_t(oid_[1]) << 16 | std::uint32_t(oid_[2]) << 8 | std::uint32_t(oid_[3]);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

size_t qHash(const ObjectId& id, size_t seed) noexcept
{
    seed = ::qHash(id.oid().size(), seed);
    return qHashRange(id.oid().begin(), id.oid().end(), seed);
}

namespace objectid_detail {

QString installationId(Preferences& preferences)
{
    static const QString key = QStringLiteral("installation_id");
    if (auto stored = preferences.string(key))
        return *stored;
    QString created = QStringLiteral("ins_") + ObjectId().description();
    preferences.set(key, created);
    return created;
}

} // namespace objectid_detail

const QString& installationId()
{
    static const QString value = objectid_detail::installationId(Preferences::shared());
    return value;
}

} // namespace vx
