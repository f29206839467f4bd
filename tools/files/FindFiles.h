#pragma once

// The file search and folder listing tools. Both ask FileDiscoveryRequestManager first; the
// walk and the listing run on the thread pool, never on the GUI thread.

#include "api/schemas/ToolInputs.h"
#include "api/schemas/ToolOutputs.h"
#include "tools/runner/ToolResult.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace vx {

class FileDiscoveryRequestManager;

using FindFilesOutput = Components::Schemas::ToolFindFilesOutput::OutputPayload;
using ListDirectoryOutput = Components::Schemas::ToolListDirectoryOutput::OutputPayload;

// Files above this size are never reported by the search.
inline constexpr qint64 findFilesMaximumFileSize = 5'242'880;
inline constexpr qint64 findFilesDefaultLimit = 100;

// The search gives up after this long with the files found so far.
inline constexpr std::chrono::milliseconds findFilesTimeBudget{20'000};
// Folders deeper than this below the searched one are not entered (each level holds a
// descriptor while the walk is below it).
inline constexpr int findFilesMaximumDepth = 256;

// The file-name pattern as an anchored regular expression: "**" -> ".*", "*" -> "[^/]*",
// "?" -> "[^/]", ". + ( ) ^ $ @ % |" escaped, everything else (brackets included) as it is.
QString globToRegexPattern(const QString& glob);

// A compiled file-name pattern. It is matched by PCRE2's automaton (no backtracking), in time
// linear in the name whatever the pattern: a pattern the model writes cannot keep the search
// busy. What the automaton cannot match (back references, recursion) matches nothing.
class FileNamePattern {
public:
    bool matches(const QString& name) const;

private:
    friend FileNamePattern globToRegex(const QString& glob);
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};
// The compiled expression; throws Error with the compiler's text when it does not compile.
FileNamePattern globToRegex(const QString& glob);

// The blocking parts, for the tools and for measurements. `directory` is absolute and opened
// without following a link in any component; so is every folder below it, from its parent's
// descriptor, so a folder swapped for a link during the walk is not entered. The search skips
// hidden items and unreadable folders, and stops once `limit` files are found or `budget` has
// passed. Nothing when the folder itself cannot be read.
std::optional<FindFilesOutput> findFiles(const QString& directory, const FileNamePattern& pattern, qint64 limit,
                                         std::chrono::milliseconds budget = findFilesTimeBudget);
// Throws PosixError when the folder cannot be read (or is reached through a link: resolve it
// first). Items sorted by name, in code-point order.
ListDirectoryOutput listDirectory(const QString& directory, bool includeHidden);

QCoro::Task<ToolResult<FindFilesOutput>> runFindFiles(Components::Schemas::ToolFindFilesInput::InputPayload input,
                                                      QString toolCallId, FileDiscoveryRequestManager& approvals);
QCoro::Task<ToolResult<ListDirectoryOutput>> runListDirectory(QString path, std::optional<bool> includeHidden,
                                                              QString toolCallId, FileDiscoveryRequestManager& approvals);

} // namespace vx
