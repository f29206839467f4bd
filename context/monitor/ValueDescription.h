#pragma once

#include "platform/accessibility/Value.h"

#include <QString>

#include <optional>

namespace vx {

// The text form of any attribute value: text with its line feeds written as "\n", numbers
// in their shortest form, geometry as "(x, y)", "w=.. h=..", "x=.. y=.. w=.. h=..",
// ranges as "loc=.. len=..", lists by their size. Nothing gives the empty text.
QString describeValue(const std::optional<a11y::Value>& value);

} // namespace vx
