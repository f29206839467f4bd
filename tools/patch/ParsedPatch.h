#pragma once

#include <QString>

namespace vx::patch {

// A search-and-replace edit of an element's text: the text found and its replacement.
struct ParsedPatch {
    QString search;
    QString replace;

    friend bool operator==(const ParsedPatch&, const ParsedPatch&) = default;
};

} // namespace vx::patch
