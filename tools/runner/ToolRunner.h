#pragma once

// The tool runner: answers one "tool-input-available" chunk's input with the payload the
// chat engine posts through the add-tool-output operation.

#include "api/schemas/Chunks.h"
#include "api/schemas/ToolOutputs.h"
#include "tools/runner/ToolResult.h"
#include "tools/screen/ScreenTools.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vx {

class ApplyElementPatchRequestManager;
class PrivacyModeStore;
class CaptureScreenRequestManager;
class FileDiscoveryRequestManager;
class ReadFileRequestManager;
class Scheduler;

using ToolOutputResult = Components::Schemas::ToolOutputIn::Result;
using ApplyElementPatchOutput = Components::Schemas::ToolApplyElementPatchOutput::OutputPayload;

// The element-patch tool: (elementKey, patch, toolCallId).
using ApplyElementPatchTool =
    std::function<QCoro::Task<ToolResult<ApplyElementPatchOutput>>(QString elementKey, QString patch, QString toolCallId)>;

// What the tools work with. Every member left empty means the shared instance.
struct ToolServices {
    CaptureScreenRequestManager* captureScreenApprovals = nullptr;
    FileDiscoveryRequestManager* fileDiscoveryApprovals = nullptr;
    ReadFileRequestManager* readFileApprovals = nullptr;
    const OnScreenWindowSource* windows = nullptr;
    PrivacyModeStore* blacklist = nullptr;
    Scheduler* scheduler = nullptr;
    std::optional<ScreenCaptureEnvironment> screenCapture;
    ApplyElementPatchTool applyElementPatch;
};

class ToolRunner {
public:
    explicit ToolRunner(ToolServices services = {});

    // The payload to post, or nothing for the tools the server runs itself. Never throws.
    // Call it from the GUI thread; approvals suspend the call (never block) until the user
    // answers, and blocking work runs on the thread pool. Calls are independent: start one
    // per tool call and post each payload when it arrives.
    QCoro::Task<std::optional<ToolOutputResult>> runToolCall(Components::Schemas::ToolInputAvailableChunk::Input toolCall,
                                                             QString toolCallId) const;

private:
    ToolServices services_;
};

} // namespace vx
