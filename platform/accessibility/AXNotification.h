#pragma once

#include <QString>
#include <QStringList>

// The notifications the platform posts about elements.
namespace vx::AXNotification {

inline const QString valueChanged = QStringLiteral("AXValueChanged");
inline const QString titleChanged = QStringLiteral("AXTitleChanged");
inline const QString focusedUIElementChanged = QStringLiteral("AXFocusedUIElementChanged");
inline const QString focusedWindowChanged = QStringLiteral("AXFocusedWindowChanged");
inline const QString mainWindowChanged = QStringLiteral("AXMainWindowChanged");
inline const QString selectedTextChanged = QStringLiteral("AXSelectedTextChanged");
inline const QString uiElementDestroyed = QStringLiteral("AXUIElementDestroyed");
inline const QString selectedChildrenChanged = QStringLiteral("AXSelectedChildrenChanged");
inline const QString rowCountChanged = QStringLiteral("AXRowCountChanged");
inline const QString selectedRowsChanged = QStringLiteral("AXSelectedRowsChanged");
inline const QString layoutChanged = QStringLiteral("AXLayoutChanged");
inline const QString selectedCellsChanged = QStringLiteral("AXSelectedCellsChanged");
inline const QString windowResized = QStringLiteral("AXWindowResized");
inline const QString windowMoved = QStringLiteral("AXWindowMoved");
inline const QString created = QStringLiteral("AXCreated");

// Every name above.
const QStringList& all();

} // namespace vx::AXNotification
