#pragma once

#include "context/xml/XmlModel.h"
#include "context/model/UIModel.h"

namespace vx {

// An accessibility element with its subtree as XML for the language model: named by the
// role description the application reports ("element" without one), with its key, texts and
// a "disabled" mark as attributes (empty ones left out), children ordered by key.
xml::Element xmlElement(const UIModel::Element& element);

} // namespace vx
