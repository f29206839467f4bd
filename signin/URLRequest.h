#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace vx {

// A finished HTTP request of the sign-in client, before it goes to the network session.
struct URLRequest {
    QUrl url;
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers; // names unique without regard to case
    std::optional<QByteArray> body;

    std::optional<QByteArray> header(const QByteArray& name) const;
    // Replaces the field of that name (keeping its place) or appends it.
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

} // namespace vx
