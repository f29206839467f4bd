#pragma once

#include <QString>

#include <functional>
#include <string_view>

// Problems on standard output: "[WARNING] TypeName: text". Never pass secrets or user content
// (paths, file names, window titles, element values, message text) to these functions.
//
// Developer diagnostics go through a Category instead: off unless Qt's logging rules turn
// them on, e.g. QT_LOGGING_RULES="vextaro.monitor.debug=true" or "vextaro.*.debug=true".
namespace vx::log {

enum class Level { Debug, Info, Warning, Error };

void write(Level level, std::string_view typeName, const QString& message);
// A family of developer diagnostics ("vextaro.monitor"), shared by the code that writes them.
class Category {
public:
    explicit constexpr Category(const char* name) : name_(name) {}
    const char* name() const { return name_; }
    // Whether Qt's logging rules have turned its debug messages on.
    bool isEnabled() const;

private:
    const char* name_;
};

// Writes the line as it is when the category is on; nothing otherwise.
void trace(const Category& category, const QString& line);

// The application's categories.
inline constexpr Category monitorDiagnostics{"vextaro.monitor"};       // the UI monitor: observation, traversal, pruning
inline constexpr Category contextDiagnostics{"vextaro.context"};       // focus and selection reads
inline constexpr Category chatDiagnostics{"vextaro.chat"};             // conversations: tool outputs, streams
inline constexpr Category documentsDiagnostics{"vextaro.documents"};   // the document pipeline's events and scans
inline constexpr Category embeddingsDiagnostics{"vextaro.embeddings"}; // why a model did not load
inline constexpr Category uploadsDiagnostics{"vextaro.uploads"};       // files prepared for upload
inline constexpr Category filesDiagnostics{"vextaro.files"};           // downloads of message files
inline constexpr Category signInDiagnostics{"vextaro.signin"};         // the sign-in package's own trace

inline void debug(std::string_view typeName, const QString& message)
{
    write(Level::Debug, typeName, message);
}
inline void info(std::string_view typeName, const QString& message)
{
    write(Level::Info, typeName, message);
}
inline void warning(std::string_view typeName, const QString& message)
{
    write(Level::Warning, typeName, message);
}
inline void error(std::string_view typeName, const QString& message)
{
    write(Level::Error, typeName, message);
}

// Writes "[FATAL] TypeName: text" to standard error and aborts: for defects of the build or
// the machine that leave the process unable to go on.
[[noreturn]] void fatal(std::string_view typeName, const QString& message);

// Redirects every line (tests). An empty function restores standard output.
void setSink(std::function<void(const QString& line)> sink);

} // namespace vx::log
