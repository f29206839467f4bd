#include "platform/accessibility/Element.h"

#include <algorithm>

namespace vx::a11y {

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

Element Element::systemWide()
{
    return Element(QString(), kSystemWidePath);
}

bool Element::isSystemWide() const
{
    return service_.isEmpty() && path_ == kSystemWidePath;
}

quint64 Element::stableHash() const
{
    quint64 hash = fnv1a(14695981039346656037ull, service_);
    hash ^= 0; // separator: a NUL between the two parts
    hash *= 1099511628211ull;
    return fnv1a(hash, path_);
}

QString Element::keyComponent() const
{
    const qsizetype slash = path_.lastIndexOf(u'/');
    const QStringView tail = QStringView(path_).mid(slash + 1);
    bool number = !tail.isEmpty() && tail.size() <= 19;
    for (QChar c : tail)
        number = number && c >= u'0' && c <= u'9';
    if (!number)
        return QString::number(stableHash());
    // The number without its leading zeros, padded to ten digits with zeros (written here
    // rather than by QString::arg: a traversal keys every element).
    qsizetype first = 0;
    while (first + 1 < tail.size() && tail[first] == u'0')
        ++first;
    const QStringView digits = tail.mid(first);
    const qsizetype width = std::max<qsizetype>(digits.size(), 10);
    QString key(width, u'0');
    std::copy(digits.begin(), digits.end(), key.begin() + (width - digits.size()));
    return key;
}

} // namespace vx::a11y
