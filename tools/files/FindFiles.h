#pragma once

// The file search and folder listing tools. Both ask FileDiscoveryRequestManager first; the
// walk and the listing run on the thread pool, never on the GUI thread.

#include "api/schemas/ToolInputs.h"
#include "api/schemas/ToolOutputs.h"
#include "tools/runner/ToolResult.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace vx {

class FileDiscoveryRequestManager;

using FindFilesOutput = Components::Schemas::ToolFindFilesOutput::OutputPayload;
using ListDirectoryOutput = Components::Schemas::ToolListDirectoryOutput::OutputPayload;

// Files above this size are never reported by the search.
inline constexpr qint64 findFilesMaximumFileSize = 5'242'880;
inline constexpr qint64 findFilesDefaultLimit = 100;

// The file-name pattern as an anchored regular expression: "**" -> ".*", "*" -> "[^/]*",
// "?" -> "[^/]", ". + ( ) ^ $ @ % |" escaped, everything else (brackets included) as it is.
QString globToRegexPattern(const QString& glob);
// The compiled expression; throws Error with the compiler's text when it does not compile.
QRegularExpression globToRegex(const QString& glob);

// The blocking parts, for the tools and for measurements. `directory` is in standard form.
// The search never follows a symbolic link, skips hidden items and unreadable folders, and
// stops once `limit` files are found. Nothing when the folder itself cannot be read.
std::optional<FindFilesOutput> findFiles(const QString& directory, const QRegularExpression& expression, qint64 limit);
// Throws PosixError when the folder cannot be read. Items sorted by name, in code-point order.
ListDirectoryOutput listDirectory(const QString& directory, bool includeHidden);

QCoro::Task<ToolResult<FindFilesOutput>> runFindFiles(Components::Schemas::ToolFindFilesInput::InputPayload input,
                                                      QString toolCallId, FileDiscoveryRequestManager& approvals);
QCoro::Task<ToolResult<ListDirectoryOutput>> runListDirectory(QString path, std::optional<bool> includeHidden,
                                                              QString toolCallId,
                                                              FileDiscoveryRequestManager& approvals);

} // namespace vx
