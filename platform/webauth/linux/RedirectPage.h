#pragma once

#include <QTemporaryFile>
#include <QUrl>

#include <memory>

namespace vx {

// A page of the user's own that sends the browser on to an address. Commands and their
// arguments are readable by every local user (/proc), and a sign-in page's address carries the
// sign-in's state and proof-key challenge: the browser is handed this page's file instead, 0600
// in a folder only this user may enter. The file goes with this object.
class RedirectPage {
public:
    // Nothing when the file cannot be made (no private folder, no space).
    static std::unique_ptr<RedirectPage> make(const QUrl& target, const QString& folder);

    // The file's address, to hand to the browser.
    QUrl fileURL() const { return QUrl::fromLocalFile(file_.fileName()); }

    // The page's text: a refresh to `target` at once, and a link to it for a browser that
    // does not refresh.
    static QByteArray html(const QUrl& target);

private:
    explicit RedirectPage(const QString& folder);

    QTemporaryFile file_;
};

} // namespace vx
