#pragma once

#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vx {

// One round trip through the user's browser: show a page of the identity provider and wait
// until the browser is sent back to the redirect URL. The completion receives the URL the
// browser came back with, or a WebAuthSessionError; it runs at most once, on the thread that
// made the session, and never from inside start().
class WebAuthSession {
public:
    using Completion = std::function<void(std::optional<QUrl> callbackURL, std::exception_ptr error)>;

    virtual ~WebAuthSession() = default;

    // Gets ready to receive the redirect, then opens the page. Failing to do either ends the
    // session through the completion.
    virtual void start() = 0;
    // Ends the session and stops waiting for the redirect; the completion is not called
    // afterwards. Harmless when the session has already ended.
    virtual void cancel() = 0;
};

// Makes browser sessions. Code above takes it by reference, defaulting to shared().
class WebAuthenticator {
public:
    virtual ~WebAuthenticator() = default;

    // `redirectURL` decides how the redirect is received: a loopback http URL by a one-shot
    // listener on its port and path, a URL of a custom scheme through the application's
    // scheme handler.
    virtual std::unique_ptr<WebAuthSession> makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                        WebAuthSession::Completion completion) = 0;

    // The desktop's browser (the Linux backend).
    static WebAuthenticator& shared();
};

} // namespace vx
