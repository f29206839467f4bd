#pragma once

#include "context/model/SelectionContextData.h"
#include "platform/accessibility/Element.h"
#include "core/runtime/Timer.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vx {

class Accessibility;
class PrivacyModeStore;

// What the user has selected in the focused element of another application, captured when
// the chat opens: the element, what is sent to the server, and a short preview.
struct SelectionContext {
    a11y::Element element;
    SelectionContextData data;
    QString preview;
};

// The selection of the element that has the keyboard focus, with its properties, key, window
// and application; nothing when no element has the focus, its application is unknown, has
// no bundle identifier or is in Privacy Mode, or it has no selection or caret.
QCoro::Task<std::optional<SelectionContext>>
captureSelectionContext(Accessibility& accessibility, PrivacyModeStore& blacklist, Scheduler& clock = systemScheduler());
QCoro::Task<std::optional<SelectionContext>> captureSelectionContext();

// The text of a selection with runs of white space collapsed to their first character; when
// it is longer than `limit` user-perceived characters, its first and last limit/3 with a
// "[…]" line between them.
QString selectionPreview(const UIModel::ElementSelection& selection, qsizetype limit);

} // namespace vx
