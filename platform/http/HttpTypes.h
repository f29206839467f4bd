#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstddef>
#include <optional>

namespace vx::http {

// Header fields of a request or response: ordered, names compared without regard to case.
class HeaderFields {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HeaderFields() = default;
    HeaderFields(std::initializer_list<Field> fields);

    // The first value of that name, or nothing.
    std::optional<QByteArray> value(const QByteArray& name) const;
    bool contains(const QByteArray& name) const;
    // Replaces every field of that name by one field, where the first one was (or at the end).
    void set(const QByteArray& name, const QByteArray& value);
    void append(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);

    const QList<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }
    qsizetype size() const { return fields_.size(); }

    // Same fields in the same order; names compare without regard to case.
    friend bool operator==(const HeaderFields& a, const HeaderFields& b);

private:
    QList<Field> fields_;
};

std::size_t hashValue(const HeaderFields& fields);

// An HTTP request without its body. `path` is the path (with its query, if any) that is
// appended to the server URL; it is already percent-encoded.
struct Request {
    QByteArray method;
    QByteArray path;
    HeaderFields headerFields;

    friend bool operator==(const Request&, const Request&) = default;
};

// An HTTP response head.
struct Response {
    int status = 200;
    HeaderFields headerFields;

    friend bool operator==(const Response&, const Response&) = default;
};

} // namespace vx::http
