#pragma once

#include "platform/webauth/WebAuthSession.h"

#include <QString>

#include <functional>

namespace vx {

// Browser sessions on the Linux desktop: the page opens in the user's browser through the
// desktop's URL opener, which is handed a private page of the user's own that leads on to it
// (RedirectPage: the page's address carries the sign-in's state and proof-key challenge, and
// a command line is readable by every local user); a loopback http redirect is received by a one-shot listener on its
// port and path, a custom-scheme redirect through the hand-off socket (the desktop entry
// registers the scheme, so the desktop starts `vextaro URL`, which hands the URL over).
// The browser cannot be told to forget cookies or to send extra header fields.
class LinuxWebAuthenticator final : public WebAuthenticator {
public:
    // Hands `url` to the browser; calls `failed` (at once or later) when it could not.
    using UrlOpener = std::function<void(const QUrl& url, std::function<void()> failed)>;

    // Without an opener, `xdg-open`, failing when it cannot be started or exits with an error
    // (no browser for the page); the session then tells the user (see setPageNotOpenedHandler).
    explicit LinuxWebAuthenticator(UrlOpener opener = {}, QString handoffSocketPath = {});

    std::unique_ptr<WebAuthSession> makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                WebAuthSession::Completion completion) override;

private:
    UrlOpener opener_;
    QString handoffSocketPath_;
};

} // namespace vx
