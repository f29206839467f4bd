#pragma once

// The applyElementPatch tool: prepare the edit, ask the user, write it, outline the element.

#include "core/runtime/ScopedInstall.h"
#include "tools/patch/PatchManager.h"
#include "tools/runner/ToolRunner.h"

#include <QCoroTask>
#include <QString>

namespace vx {

class ApplyElementPatchRequestManager;

// Outlines an element on screen for a while (a window, so it is installed from above).
class ElementHighlighter {
public:
    virtual ~ElementHighlighter() = default;
    // GUI thread; returns at once.
    virtual void show(const QString& elementKey, double durationSeconds) = 0;

    // The application's highlighter, or none (then edits are not outlined).
    static ElementHighlighter* installed();
    // Installed until the guard goes; the highlighter must outlive it.
    static ScopedInstall install(ElementHighlighter* highlighter);
};

struct ApplyElementPatchServices {
    ApplyElementPatchRequestManager* approvals = nullptr; // shared when empty
    ElementHighlighter* highlighter = nullptr;            // the installed one when empty
    patch::ElementAccess access;
};

inline constexpr double kEditHighlightSeconds = 1.5;

// Call on the GUI thread. Never throws.
QCoro::Task<ToolResult<ApplyElementPatchOutput>> runApplyElementPatch(QString elementKey, QString patch, QString toolCallId,
                                                                      ApplyElementPatchServices services = {});

} // namespace vx
