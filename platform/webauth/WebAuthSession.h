#pragma once

#include <QObject>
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
    // Tells the user that a session's page could not be handed to a browser, with the page's
    // address to open by hand: the session goes on waiting for the redirect. `waiting` is
    // destroyed as soon as the session stops waiting (whatever ended it).
    using PageNotOpenedHandler = std::function<void(const QUrl& page, QObject* waiting)>;

    virtual ~WebAuthenticator() = default;

    // Where sessions made from now on tell that their page could not be opened. Without a
    // handler, such a session ends with cannotOpenBrowser.
    void setPageNotOpenedHandler(PageNotOpenedHandler handler) { pageNotOpened_ = std::move(handler); }
    const PageNotOpenedHandler& pageNotOpenedHandler() const { return pageNotOpened_; }

    // `redirectURL` decides how the redirect is received: a loopback http URL by a one-shot
    // listener on its port and path, a URL of a custom scheme through the application's
    // scheme handler.
    virtual std::unique_ptr<WebAuthSession> makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                        WebAuthSession::Completion completion) = 0;

    // The desktop's browser (the Linux backend).
    static WebAuthenticator& shared();

private:
    PageNotOpenedHandler pageNotOpened_;
};

} // namespace vx
