#pragma once

#include "core/runtime/Error.h"

namespace vx {

// A path query with a step that is neither "/" nor "//": a defect of the program, whose
// query paths are constants.
class OCXMLQueryError : public Error {
public:
    explicit OCXMLQueryError(const QString& path)
        : Error(QStringLiteral("Unrecognized XPath syntax: ") + path)
    {
    }
};

} // namespace vx
