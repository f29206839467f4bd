#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The text of the structured formats read in process. Each function gives nothing when the
// document cannot be read or is refused (an archive over its limits, XML with entity
// declarations), and an empty text for a readable document without text.
namespace vx {

class ZipArchive;

namespace documentText {

std::optional<QString> wordprocessingML(ZipArchive& archive); // .docx
std::optional<QString> spreadsheetML(ZipArchive& archive);    // .xlsx
std::optional<QString> presentationML(ZipArchive& archive);   // .pptx
std::optional<QString> openDocument(ZipArchive& archive);     // .odt, .ods, .odp
std::optional<QString> epub(ZipArchive& archive);             // .epub
std::optional<QString> richTextFormat(const QByteArray& rtf); // .rtf

} // namespace documentText

// A streaming walk over an XML document (libxml2's reader): no DTD is loaded, no entity is
// expanded, nothing is fetched from the network, and a document that declares entities or is
// not in an ASCII-compatible encoding (so that its declarations could not be seen) is refused
// before it is parsed.
struct XmlEvents {
    using Attributes = std::vector<std::pair<QString, QString>>; // local name, value
    std::function<void(QStringView localName, const Attributes& attributes)> start;
    std::function<void(QStringView localName)> end;
    std::function<void(QStringView text)> text;
    // A reference to an entity that was not expanded (such as &nbsp; in XHTML).
    std::function<void(QStringView name)> entity;
};
// False when the document is not well-formed or is refused.
bool walkXml(const QByteArray& xml, const XmlEvents& events);

} // namespace vx
