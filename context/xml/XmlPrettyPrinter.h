#pragma once

#include <QString>
#include <optional>

// The pretty form of XML text.
namespace vx::xml {

// Parses `xml` (never loading a document type, an external entity or anything from the
// network) and writes its root element with every element on a line of its own, indented two
// spaces per level; elements holding text stay on one line. Texts and attribute values are
// escaped as the model escapes them, so "&#10;" stays a reference. Nothing when the text is
// not well-formed or has no root element.
std::optional<QString> prettyPrinted(const QString& xml);

} // namespace vx::xml
