#include "core/files/LocalPaths.h"

namespace vx::localPaths {

namespace {

constexpr char16_t keptByteBase = 0xDC00;

bool isKeptByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when none starts there.
qsizetype sequenceLength(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t minimum = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString fromBytes(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype run = i;
        qsizetype length = 0;
        while (run < bytes.size() && (length = sequenceLength(bytes, run)) > 0)
            run += length;
        if (run > i)
            path += QString::fromUtf8(bytes.sliced(i, run - i));
        if (run < bytes.size())
            path += QChar(char16_t(keptByteBase + static_cast<unsigned char>(bytes[run++])));
        i = run;
    }
    return path;
}

QByteArray toBytes(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype i = 0;
    while (i < path.size()) {
        qsizetype run = i;
        while (run < path.size() && !isKeptByte(path[run].unicode()))
            ++run;
        if (run > i)
            bytes += path.sliced(i, run - i).toUtf8();
        if (run < path.size())
            bytes += char(path[run++].unicode() - keptByteBase);
        i = run;
    }
    return bytes;
}

bool isText(QStringView path)
{
    for (const QChar c : path)
        if (isKeptByte(c.unicode()))
            return false;
    return true;
}

QString displayed(QStringView path)
{
    QString shown = path.toString();
    for (QChar& c : shown)
        if (isKeptByte(c.unicode()))
            c = QChar::ReplacementCharacter;
    return shown;
}

} // namespace vx::localPaths
