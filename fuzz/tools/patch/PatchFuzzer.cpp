// Input: the element's value, a NUL byte, the patch text (both UTF-8). Parse and match must
// not crash, the match must be a substring of the value (with LF line ends), and replacing it
// everywhere must not crash or grow the text beyond every occurrence replaced.

#include "tools/patch/PatchManager.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const void* separator = std::memchr(bytes, 0, size);
    const size_t valueSize = separator ? size_t(static_cast<const char*>(separator) - bytes) : size;
    const QString value = QString::fromUtf8(bytes, qsizetype(valueSize));
    const QString patch = separator ? QString::fromUtf8(bytes + valueSize + 1, qsizetype(size - valueSize - 1)) : QString();

    try {
        (void)vx::patch::parse(patch);
    } catch (const vx::patch::PatchError&) {
    }
    try {
        const vx::patch::ParsedPatch matched = vx::patch::matchPatch(value, patch);
        QString normalized = value;
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (matched.search.isEmpty() || !normalized.contains(matched.search))
            std::abort();
        const QString edited = vx::patch::replaceAll(value, matched);
        if (edited.size() > normalized.size() / matched.search.size() * matched.replace.size() + normalized.size())
            std::abort();
    } catch (const vx::patch::PatchError&) {
    }
    return 0;
}
