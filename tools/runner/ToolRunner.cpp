#include "tools/runner/ToolRunner.h"

#include "core/runtime/Error.h"
#include "core/runtime/Log.h"
#include "core/runtime/Scheduler.h"
#include "core/stores/PrivacyModeStore.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/FindFiles.h"
#include "tools/files/ReadFile.h"
#include "tools/patch/ApplyElementPatch.h"

namespace vx {
namespace {

namespace Schemas = Components::Schemas;
using ToolName = ToolOutputResult::Failure::ToolNamePayload;

// The server's form of one tool's outcome: the output with "toolName" as a JSON string, or
// the failure text.
template <typename OutputSchema>
ToolOutputResult outputResult(ToolResult<typename OutputSchema::OutputPayload> result, ToolName name)
{
    ToolOutputResult payload;
    if (const auto* output = result.output()) {
        OutputSchema schema;
        schema.toolName = json::ValueContainer(Json(std::string(ToolOutputResult::Failure::rawValue(name))));
        schema.output = *output;
        payload.output = ToolOutputResult::Output(std::move(schema));
    } else {
        payload.failure = ToolOutputResult::Failure{name, *result.failureText()};
    }
    return payload;
}

// The edit tool over the shared approvals, accessibility and highlighter.
QCoro::Task<ToolResult<ApplyElementPatchOutput>> applyElementPatchWithSharedServices(QString elementKey, QString patch,
                                                                                     QString toolCallId)
{
    return runApplyElementPatch(std::move(elementKey), std::move(patch), std::move(toolCallId));
}

} // namespace

ToolRunner::ToolRunner(ToolServices services) : services_(std::move(services)) {}

QCoro::Task<std::optional<ToolOutputResult>> ToolRunner::runToolCall(Schemas::ToolInputAvailableChunk::Input toolCall,
                                                                     QString toolCallId) const
{
    using Case = Schemas::ToolInputAvailableChunk::Input::Case;
    const ToolServices& services = services_;
    Scheduler& scheduler = services.scheduler ? *services.scheduler : Scheduler::system();
    // Only the tool and the call id are logged, never what the tool reads.
    try {
        switch (toolCall.kind()) {
        case Case::applyElementPatch: {
            const auto& input = toolCall.getIf<Schemas::ToolApplyElementPatchInput>()->input;
            const ApplyElementPatchTool tool = services.applyElementPatch
                                                   ? services.applyElementPatch
                                                   : ApplyElementPatchTool(applyElementPatchWithSharedServices);
            auto result = co_await tool(input.elementKey, input.patch, toolCallId);
            co_return outputResult<Schemas::ToolApplyElementPatchOutput>(std::move(result), ToolName::applyElementPatch);
        }
        case Case::captureScreen: {
            auto input = toolCall.getIf<Schemas::ToolCaptureScreenInput>()->input;
            CaptureScreenRequestManager& approvals =
                services.captureScreenApprovals ? *services.captureScreenApprovals : CaptureScreenRequestManager::shared();
            ScreenCaptureEnvironment environment =
                services.screenCapture ? *services.screenCapture : ScreenCaptureEnvironment::system();
            auto result = co_await runCaptureScreen(std::move(input), toolCallId, approvals, std::move(environment));
            co_return outputResult<Schemas::ToolCaptureScreenOutput>(std::move(result), ToolName::captureScreen);
        }
        case Case::findFiles: {
            auto input = toolCall.getIf<Schemas::ToolFindFilesInput>()->input;
            FileDiscoveryRequestManager& approvals =
                services.fileDiscoveryApprovals ? *services.fileDiscoveryApprovals : FileDiscoveryRequestManager::shared();
            auto result = co_await runFindFiles(std::move(input), toolCallId, approvals);
            co_return outputResult<Schemas::ToolFindFilesOutput>(std::move(result), ToolName::findFiles);
        }
        case Case::getOnScreenWindowContents: {
            auto input = toolCall.getIf<Schemas::ToolGetOnScreenWindowContentsInput>()->input;
            const OnScreenWindowSource& windows = services.windows ? *services.windows : OnScreenWindowSource::shared();
            PrivacyModeStore& blacklist = services.blacklist ? *services.blacklist : PrivacyModeStore::shared();
            auto result = co_await runGetOnScreenWindowContents(std::move(input), windows, blacklist, scheduler);
            co_return outputResult<Schemas::ToolGetOnScreenWindowContentsOutput>(std::move(result),
                                                                                 ToolName::getOnScreenWindowContents);
        }
        case Case::getOnScreenWindowList: {
            const OnScreenWindowSource& windows = services.windows ? *services.windows : OnScreenWindowSource::shared();
            auto result = co_await runGetOnScreenWindowList(windows, scheduler);
            co_return outputResult<Schemas::ToolGetOnScreenWindowListOutput>(std::move(result),
                                                                             ToolName::getOnScreenWindowList);
        }
        case Case::listDirectory: {
            const auto& input = toolCall.getIf<Schemas::ToolListDirectoryInput>()->input;
            FileDiscoveryRequestManager& approvals =
                services.fileDiscoveryApprovals ? *services.fileDiscoveryApprovals : FileDiscoveryRequestManager::shared();
            auto result = co_await runListDirectory(input.path, input.includeHidden, toolCallId, approvals);
            co_return outputResult<Schemas::ToolListDirectoryOutput>(std::move(result), ToolName::listDirectory);
        }
        case Case::readFile: {
            const auto& input = toolCall.getIf<Schemas::ToolReadFileInput>()->input;
            ReadFileRequestManager& approvals =
                services.readFileApprovals ? *services.readFileApprovals : ReadFileRequestManager::shared();
            auto result = co_await runReadFile(input.path, toolCallId, approvals);
            co_return outputResult<Schemas::ToolReadFileOutput>(std::move(result), ToolName::readFile);
        }
        case Case::searchConversationHistory:
        case Case::searchDocuments:
            co_return std::nullopt;
        }
    } catch (const std::exception& error) {
        // The tools answer failures themselves; anything else is a fault worth a line.
        const auto name = ToolName(int(toolCall.kind()));
        log::error("ToolRunner", QStringLiteral("%1 call %2 failed unexpectedly")
                                     .arg(QString::fromLatin1(ToolOutputResult::Failure::rawValue(name)), toolCallId));
        co_return ToolOutputResult{std::nullopt, ToolOutputResult::Failure{name, describe(error)}};
    }
    co_return std::nullopt;
}


} // namespace vx
