#pragma once

#include <QString>

namespace vx {

// Where the lines of a trace go.
class LoggerOutput {
public:
    virtual ~LoggerOutput() = default;
    virtual void log(const QString& line) const = 0;
};

} // namespace vx
