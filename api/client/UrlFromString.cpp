#include "api/client/UrlFromString.h"

#include "platform/http/TransportError.h"

namespace vx {

QUrl urlFromString(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        throw http::TransportError(http::TransportError::Code::badURL, QStringLiteral("bad URL"));
    return url;
}

} // namespace vx
