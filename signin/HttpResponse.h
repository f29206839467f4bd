#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace vx {

// The head of an HTTP response as the sign-in client reads it.
struct HttpResponse {
    int statusCode = 0;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received

    // The first value of a header field, by name without regard to case.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

} // namespace vx
