#include "platform/accessibility/AXElement.h"

namespace vx {
namespace {

const QString kSystemWidePath = QStringLiteral("/system-wide");

quint64 fnv1a(quint64 hash, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    for (char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

AXElement AXElement::systemWide()
{
    return AXElement(QString(), kSystemWidePath);
}

bool AXElement::isSystemWide() const
{
    return service_.isEmpty() && path_ == kSystemWidePath;
}

quint64 AXElement::stableHash() const
{
    quint64 hash = fnv1a(14695981039346656037ull, service_);
    hash ^= 0; // separator: a NUL between the two parts
    hash *= 1099511628211ull;
    return fnv1a(hash, path_);
}

} // namespace vx
