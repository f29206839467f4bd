#pragma once

#include "platform/webauth/WebAuthSession.h"

#include <QString>

#include <functional>

namespace vx {

// Browser sessions on the Linux desktop: the page opens in the user's browser through the
// desktop's URL opener; a loopback http redirect is received by a one-shot listener on its
// port and path, a custom-scheme redirect through the hand-off socket (the desktop entry
// registers the scheme, so the desktop starts `vextaro URL`, which hands the URL over).
// The browser cannot be told to forget cookies or to send extra header fields.
class LinuxWebAuthenticator final : public WebAuthenticator {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Without an opener, QDesktopServices::openUrl (which honours handlers registered with
    // QDesktopServices::setUrlHandler).
    explicit LinuxWebAuthenticator(UrlOpener opener = {}, QString handoffSocketPath = {});

    std::unique_ptr<WebAuthSession> makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                WebAuthSession::Completion completion) override;

private:
    UrlOpener opener_;
    QString handoffSocketPath_;
};

} // namespace vx
