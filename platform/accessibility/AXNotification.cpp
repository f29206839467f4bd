#include "platform/accessibility/AXNotification.h"

namespace vx {

const QStringList& AXNotification::all()
{
    static const QStringList names = {
        valueChanged, titleChanged, focusedUIElementChanged, focusedWindowChanged, mainWindowChanged,
        selectedTextChanged, uiElementDestroyed, selectedChildrenChanged, rowCountChanged,
        selectedRowsChanged, layoutChanged, selectedCellsChanged, windowResized, windowMoved, created,
    };
    return names;
}

} // namespace vx
