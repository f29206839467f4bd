#include "tests/signin/support/SignInBrowser.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace vx::test {

QCoro::Task<std::optional<QUrl>> fetchRedirect(QUrl page)
{
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager->get(request));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status >= 400 || !reply->hasRawHeader("Location"))
        co_return std::nullopt;
    co_return QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::StrictMode);
}

} // namespace vx::test
