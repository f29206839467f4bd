#include "chat-ui/files/PlainFetch.h"

#include "chat-ui/common/ImageDecoding.h"
#include "core/runtime/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>

namespace vx::chatui {
namespace {

// Keeps nothing and sends nothing.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QNetworkRequest plainRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A server that stops sending ends the transfer instead of holding it forever.
    request.setTransferTimeout(60'000);
    return request;
}

int plainStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

std::optional<QUrl> fileServerUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

QNetworkAccessManager& plainNetwork()
{
    static QNetworkAccessManager* manager = [] {
        auto* made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setCookieJar(new NoCookies(made));
        return made;
    }();
    return *manager;
}

PlainDownload* PlainDownload::start(const QUrl& url, const QString& path)
{
    return new PlainDownload(url, path);
}

PlainDownload::PlainDownload(const QUrl& url, const QString& path) : QObject(QCoreApplication::instance()), file_(path)
{
    reply_ = plainNetwork().get(plainRequest(url));
    connect(reply_, &QNetworkReply::readyRead, this, &PlainDownload::received);
    connect(reply_, &QNetworkReply::finished, this, &PlainDownload::ended);
}

bool PlainDownload::statusAccepted()
{
    if (failed_)
        return false;
    const int status = plainStatus(reply_);
    if (status >= 200 && status < 300)
        return true;
    if (status != 0) {
        fail(QStringLiteral("HTTP %1").arg(status));
        return false;
    }
    return true; // no head yet
}

void PlainDownload::received()
{
    if (!statusAccepted())
        return;
    if (!opened_) {
        if (!file_.open(QIODevice::WriteOnly)) {
            fail(file_.errorString());
            return;
        }
        opened_ = true;
    }
    const QByteArray bytes = reply_->readAll();
    if (file_.write(bytes) != bytes.size()) {
        fail(file_.errorString());
        return;
    }
    written_ += bytes.size();
}

void PlainDownload::ended()
{
    if (failed_)
        return;
    const int status = plainStatus(reply_);
    if (status != 0 && (status < 200 || status >= 300)) {
        fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    if (reply_->error() != QNetworkReply::NoError) {
        fail(reply_->errorString());
        return;
    }
    received();
    if (failed_)
        return;
    // A body that ends before its announced length is a cut transfer, not a file.
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != written_) {
        fail(QStringLiteral("The network connection was lost."));
        return;
    }
    if (!file_.commit()) {
        failed_ = true;
        log::trace(log::filesDiagnostics, QStringLiteral("Download failed: ") + file_.errorString());
        Q_EMIT finished(false);
        deleteLater();
        return;
    }
    Q_EMIT finished(true);
    reply_->deleteLater();
    deleteLater();
}

void PlainDownload::fail(const QString& description)
{
    if (failed_)
        return;
    failed_ = true;
    if (opened_)
        file_.cancelWriting();
    log::trace(log::filesDiagnostics, QStringLiteral("Download failed: ") + description);
    if (reply_) {
        reply_->disconnect(this);
        if (reply_->isRunning() && reply_->error() == QNetworkReply::NoError)
            reply_->abort();
        if (reply_->isFinished())
            reply_->deleteLater();
        else
            connect(reply_, &QNetworkReply::finished, reply_, &QObject::deleteLater);
    }
    Q_EMIT finished(false);
    deleteLater();
}

void loadPlainImage(const QUrl& url, QObject* context, std::function<void(QImage)> done, QSize cover, QSize fit)
{
    QNetworkReply* reply = plainNetwork().get(plainRequest(url));
    QPointer<QObject> guard(context);
    auto finish = std::make_shared<std::function<void(QImage)>>([guard, done = std::move(done)](QImage image) {
        if (guard)
            done(std::move(image));
    });
    auto refused = std::make_shared<bool>(false);
    const auto tooLarge = [reply, refused, finish] {
        if (*refused)
            return;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > maximumImageBytes || reply->bytesAvailable() > maximumImageBytes) {
            *refused = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, tooLarge);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, tooLarge);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, refused, finish, guard, cover, fit] {
        reply->deleteLater();
        const int status = plainStatus(reply);
        if (*refused || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            (*finish)(QImage());
            return;
        }
        const QByteArray bytes = reply->readAll();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != bytes.size()) {
            (*finish)(QImage());
            return;
        }
        // Decoding a large image takes long: off the GUI thread, back with the result.
        QObject* context = guard.data();
        if (!context)
            return;
        const bool covering = !cover.isEmpty();
        decodeImageInBackground(context, bytes, covering ? cover : fit, covering ? ImageFit::fill : ImageFit::fit,
                                [finish](QImage image) { (*finish)(std::move(image)); });
    });
}

} // namespace vx::chatui
