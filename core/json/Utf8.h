#pragma once

namespace vx::json {

// The length of the well-formed UTF-8 sequence at `p` (1 for ASCII), or 0 when there is none;
// `prefix` is then the length of its longest valid start (the maximal subpart that one U+FFFD
// replaces). Overlong forms, surrogates and code points above U+10FFFF are ill formed.
inline int utf8SequenceLength(const unsigned char* p, const unsigned char* end, int& prefix) noexcept
{
    const unsigned char c = *p;
    prefix = 1;
    if (c < 0x80)
        return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end || p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF))
            return 0;
        prefix = i + 1;
    }
    return length;
}

} // namespace vx::json
