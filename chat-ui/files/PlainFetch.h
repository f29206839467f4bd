#pragma once

// Files of message parts are fetched outside the server API: plain GETs on a network manager
// of their own, with no bearer token, no installation id and no cookies. Only http and https
// URLs are fetched.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vx::chatui {

// The URL of a file part when it is an absolute http or https URL; anything else counts as
// not parsing.
std::optional<QUrl> fileServerUrl(const QString& text);

// The process's network manager for file parts: no cookie jar that keeps or sends anything,
// no cache, no credentials. GUI thread.
QNetworkAccessManager& plainNetwork();

// Saves the body of a plain GET at `url` into `path`, streamed into a QSaveFile that is
// committed only when the whole body of a 2xx answer has arrived; otherwise the file already
// at `path` stays as it was and one line goes to standard output: "Download failed: HTTP
// <code>" for another status, else "Download failed: " and the error's description. Runs to its
// end on its own; the object deletes itself.
class PlainDownload : public QObject {
    Q_OBJECT
public:
    static PlainDownload* start(const QUrl& url, const QString& path);

Q_SIGNALS:
    // After the file was committed (true) or left untouched (false).
    void finished(bool saved);

private:
    PlainDownload(const QUrl& url, const QString& path);
    void received();
    void ended();
    bool statusAccepted();
    void fail(const QString& description);

    QPointer<QNetworkReply> reply_;
    QSaveFile file_;
    qint64 written_ = 0;
    bool failed_ = false;
    bool opened_ = false;
};

// Loads an image with a plain GET and decodes it off the GUI thread (QImageReader, within Qt's
// allocation limit), scaled while decoding so that it covers `cover` or fits inside `fit`
// (either may be empty). Bodies above maximumBytes are refused. `done` runs on the GUI thread
// with the image, or a null image on any failure, unless `context` is gone.
void loadPlainImage(const QUrl& url, QObject* context, std::function<void(QImage)> done, QSize cover = {}, QSize fit = {});

inline constexpr qint64 maximumImageBytes = 64 * 1024 * 1024;

} // namespace vx::chatui
