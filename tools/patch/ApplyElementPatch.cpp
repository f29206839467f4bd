#include "tools/patch/ApplyElementPatch.h"

#include "core/runtime/Actor.h"
#include "core/runtime/Async.h"
#include "core/runtime/Executor.h"
#include "tools/approvals/ApprovalManagers.h"

#include <QDebug>

#include <atomic>

namespace vx {

namespace {
std::atomic<ElementHighlighter*> installedHighlighter{nullptr};

// Edits run here, off the GUI thread: matching a long document takes a while.
Actor& patchActor()
{
    static auto* actor = new Actor(QStringLiteral("com.vextaro.Vextaro.patch"));
    return *actor;
}
} // namespace

ElementHighlighter* ElementHighlighter::installed()
{
    return installedHighlighter.load();
}

ScopedInstall ElementHighlighter::install(ElementHighlighter* highlighter)
{
    ElementHighlighter* previous = installedHighlighter.exchange(highlighter);
    return ScopedInstall([previous] { installedHighlighter.store(previous); });
}

QCoro::Task<ToolResult<ApplyElementPatchOutput>> runApplyElementPatch(QString elementKey, QString patch, QString toolCallId,
                                                                      ApplyElementPatchServices services)
{
    using Result = ToolResult<ApplyElementPatchOutput>;
    ApplyElementPatchRequestManager& approvals =
        services.approvals ? *services.approvals : ApplyElementPatchRequestManager::shared();
    try {
        patch::ParsedPatch prepared = co_await patch::preparePatch(elementKey, patch, services.access);
        const bool approved = co_await approvals.requestApproval(std::move(prepared), toolCallId);
        if (!approved)
            co_return Result::failure(QStringLiteral("Patch application was denied by user."));
        auto apply = [elementKey, patch, access = services.access] { return patch::applyPatch(elementKey, patch, access); };
        co_await runOn(patchActor(), std::move(apply));
    } catch (const patch::PatchError& error) {
        co_return Result::failure(error.localizedDescription());
    } catch (const std::exception& error) {
        co_return Result::failure(describe(error));
    }
    if (ElementHighlighter* highlighter = services.highlighter ? services.highlighter : ElementHighlighter::installed()) {
        auto show = [highlighter, elementKey] { highlighter->show(elementKey, kEditHighlightSeconds); };
        Executor::main().post(std::move(show));
    }
    ApplyElementPatchOutput output;
    output.success = json::ValueContainer(Json(true));
    co_return Result::success(std::move(output));
}

} // namespace vx
