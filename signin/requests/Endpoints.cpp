#include "signin/requests/Endpoints.h"

#include "signin/errors/ClientErrors.h"

#include <QHostAddress>

namespace vx {
namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isLoopbackHTTP(const QString& text)
{
    if (!text.startsWith(QLatin1String("http://")))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && isLoopbackHost(url.host());
}

} // namespace

std::optional<QUrl> makeDomainURL(const QString& domain)
{
    QString text = domain;
    if (!text.startsWith(QLatin1String("https")) && !isLoopbackHTTP(text))
        text.prepend(QLatin1String("https://"));
    if (!text.endsWith(QLatin1Char('/')))
        text.append(QLatin1Char('/'));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

bool isAllowedSignInTransport(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl defaultUserManagementBase()
{
    return QUrl(QStringLiteral(VX_USER_MANAGEMENT_BASE), QUrl::StrictMode);
}

QUrl userManagementEndpoint(const QUrl& base, const QString& path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return QUrl(text + path, QUrl::StrictMode);
}

QUrl appendingPathSegments(const QUrl& base, const QString& path)
{
    QByteArray encoded = base.path(QUrl::FullyEncoded).toUtf8();
    bool first = true;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw UnsafePathError(segment);
        if (!first || !encoded.endsWith('/'))
            encoded.append('/');
        first = false;
        encoded.append(QUrl::toPercentEncoding(segment, "!$&'()*+,;=:@"));
    }
    QUrl url = base;
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

} // namespace vx
