#pragma once

#include "context/model/UIModel.h"

namespace vx {

// Whether an element carries content of its own through its value: a value that is not
// blank, on anything but static text.
bool hasValueContent(const UIModel::ElementProperties& properties);
// Whether it does through its label: the first present of description, title and
// identifier is not blank, on a role that is not a mere container or control.
bool hasLabelContent(const UIModel::ElementProperties& properties);

} // namespace vx
