#include "context/OCXMLDocumentFragment.h"

namespace vx {

QString OCXMLDocumentFragment::xmlString() const
{
    QString text;
    for (const OCXMLNode& child : childNodes_)
        text += child.xmlString();
    return text;
}

} // namespace vx
