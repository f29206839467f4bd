#pragma once

// The names of the accessibility vocabulary: the notifications an element sends and the roles
// and subroles it can have. They are the texts of the product's model, whatever the toolkit.
// Attribute names are our own ("role", "focusedElement"); each platform backend maps them.

#include <QString>
#include <QStringList>

namespace vx::a11y::notifications {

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

} // namespace vx::a11y::notifications

namespace vx::a11y::roles {

// The 56 known roles, in their canonical order.
const QStringList& knownRoles();
// The 29 known subroles.
const QStringList& knownSubroles();

bool isKnownRole(const QString& role);
bool isKnownSubrole(const QString& subrole);

} // namespace vx::a11y::roles
