#pragma once

#include <QString>

#include <functional>
#include <string_view>

// Diagnostics on standard output: "[WARNING] TypeName: text". Never pass secrets or user
// content (window titles, element values, message text) to these functions.
namespace vx::log {

enum class Level { Debug, Info, Warning, Error };

void write(Level level, std::string_view typeName, const QString& message);
// A line without level or type, for the few diagnostics that are written that way.
void plain(const QString& line);

inline void debug(std::string_view typeName, const QString& message) { write(Level::Debug, typeName, message); }
inline void info(std::string_view typeName, const QString& message) { write(Level::Info, typeName, message); }
inline void warning(std::string_view typeName, const QString& message) { write(Level::Warning, typeName, message); }
inline void error(std::string_view typeName, const QString& message) { write(Level::Error, typeName, message); }

// Writes "[FATAL] TypeName: text" to standard error and aborts: for defects of the build or
// the machine that leave the process unable to go on.
[[noreturn]] void fatal(std::string_view typeName, const QString& message);

// Redirects every line (tests). An empty function restores standard output.
void setSink(std::function<void(const QString& line)> sink);

} // namespace vx::log
