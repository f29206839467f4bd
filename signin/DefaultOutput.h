#pragma once

#include "signin/LoggerOutput.h"

namespace vx {

// Writes each trace line to standard output.
class DefaultOutput final : public LoggerOutput {
public:
    void log(const QString& line) const override;
};

} // namespace vx
