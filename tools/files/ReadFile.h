#pragma once

// The read-file tool: after the user's approval, the file goes to the server through the
// file upload and the model gets its address.

#include "api/schemas/ToolOutputs.h"
#include "tools/runner/ToolResult.h"

#include <QCoroTask>
#include <QString>

namespace vx {

class ReadFileRequestManager;

using ReadFileOutput = Components::Schemas::ToolReadFileOutput::OutputPayload;

// A file of exactly this size is accepted.
inline constexpr qint64 readFileMaximumSize = 52'428'800;

// The path is standardized once: the approval looks at that path's folder and the read opens
// that same path, once, without following a link in its last component and without waiting
// on a FIFO; type and size come from the opened file, and at most one byte more than the
// limit is read, so a file that grows after the check still fails as too large.
QCoro::Task<ToolResult<ReadFileOutput>> runReadFile(QString path, QString toolCallId, ReadFileRequestManager& approvals);

} // namespace vx
