#include "context/OCXMLDocument.h"

#include "context/XMLPrettyPrinter.h"

namespace vx {

QString OCXMLDocument::xmlString() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + documentElement_.xmlString();
}

QString OCXMLDocument::prettyXMLString() const
{
    const QString compact = xmlString();
    return XMLPrettyPrinter::pretty(compact).value_or(compact);
}

} // namespace vx
