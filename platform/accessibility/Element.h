#pragma once

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace vx::a11y {

// A handle on one accessibility element of some process: the bus name of the application's
// connection and the element's object path. A plain value; it stays usable as long as the
// application keeps the element, and compares equal for the same element.
class Element {
public:
    Element() = default;
    Element(QString service, QString path) : service_(std::move(service)), path_(std::move(path)) {}

    // The element standing for the whole desktop (its focused element is the system's).
    static Element systemWide();

    bool isNull() const { return service_.isEmpty() && path_.isEmpty(); }
    bool isSystemWide() const;

    const QString& service() const { return service_; }
    const QString& path() const { return path_; }

    // A hash of the element's identity that is the same on every computation and in every
    // process (FNV-1a over the bus name and path).
    quint64 stableHash() const;
    // The element's own part of its stable key. Applications number their elements as they
    // make them known (".../accessible/42"), children in their order, so that number, written
    // with ten digits at least, makes siblings' keys sort in the order the application gives
    // them: a document reads in reading order. An element whose path ends in no number goes
    // by its stable hash.
    QString keyComponent() const;

    bool operator==(const Element&) const = default;

private:
    QString service_;
    QString path_;
};

inline size_t qHash(const Element& element, size_t seed = 0)
{
    return qHashMulti(seed, element.service(), element.path());
}

} // namespace vx::a11y

template <>
struct std::hash<vx::a11y::Element> {
    size_t operator()(const vx::a11y::Element& element) const noexcept { return size_t(element.stableHash()); }
};
