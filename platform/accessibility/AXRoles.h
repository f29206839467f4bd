#pragma once

#include <QString>
#include <QStringList>

// The one role vocabulary of the product: the roles and subroles an element can have. A
// role text outside these lists counts as no role wherever a role is parsed.
namespace vx::AXRoles {

// The 56 known roles, in their canonical order.
const QStringList& knownRoles();
// The 29 known subroles.
const QStringList& knownSubroles();

bool isKnownRole(const QString& role);
bool isKnownSubrole(const QString& subrole);

} // namespace vx::AXRoles
