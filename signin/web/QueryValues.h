#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace vx {

// One item of a URL's query, percent-decoded ("+" stays "+"). An item written without "="
// has no value; "name=" has an empty one.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

// The items of the URL's query in order; none without a query.
QList<QueryItem> queryItems(const QUrl& url);

// The query as a dictionary: an item with a value sets its name (a later one wins), an item
// without a value removes its name from what was built so far.
QMap<QString, QString> queryValues(const QUrl& url);

} // namespace vx
