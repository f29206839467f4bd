#include "signin/web/QueryValues.h"

#include <QStringList>

namespace vx {
namespace {

QString decoded(const QString& part)
{
    return QUrl::fromPercentEncoding(part.toUtf8());
}

} // namespace

QList<QueryItem> queryItems(const QUrl& url)
{
    QList<QueryItem> items;
    if (!url.hasQuery())
        return items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            items.append({decoded(piece), std::nullopt});
        else
            items.append({decoded(piece.left(equals)), decoded(piece.mid(equals + 1))});
    }
    return items;
}

QMap<QString, QString> queryValues(const QUrl& url)
{
    QMap<QString, QString> values;
    for (const QueryItem& item : queryItems(url)) {
        if (item.value)
            values.insert(item.name, *item.value);
        else
            values.remove(item.name);
    }
    return values;
}

} // namespace vx
