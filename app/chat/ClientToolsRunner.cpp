#include "app/chat/ClientToolsRunner.h"

namespace vx {

ClientToolsRunner::ClientToolsRunner(ToolServices services) : runner_(std::move(services)) {}

QCoro::Task<std::optional<ToolCallRunner::Result>> ClientToolsRunner::runToolCall(Input input, QString toolCallId)
{
    // Both sides post the same ToolOutputIn result, so it passes through unchanged.
    co_return co_await runner_.runToolCall(std::move(input), std::move(toolCallId));
}

} // namespace vx
