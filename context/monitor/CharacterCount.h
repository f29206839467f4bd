#pragma once

#include "context/model/UIModel.h"

#include <QString>

namespace vx {

// The user-perceived characters (extended grapheme clusters) of a text.
qsizetype graphemeCount(const QString& text);

// The size of an element's properties as the UI monitor budgets it: each of the eleven
// properties as text (a Boolean as "true" or "false", an absent one as "nil"), their
// user-perceived characters added up.
qint64 characterCount(const UIModel::ElementProperties& properties);

} // namespace vx
