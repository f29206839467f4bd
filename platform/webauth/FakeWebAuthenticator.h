#pragma once

#include "platform/webauth/WebAuthSession.h"

#include <vector>

namespace vx {

// Browser sessions for tests: nothing opens; the test plays the browser by ending the latest
// session with a redirect, an error or nothing at all.
class FakeWebAuthenticator final : public WebAuthenticator {
public:
    struct SessionState {
        QUrl pageURL;
        QUrl redirectURL;
        WebAuthSession::Completion completion;
        // While the user, told that the page did not open, may open it by hand.
        std::unique_ptr<QObject> waiting;
        bool started = false;
        bool cancelled = false;
        bool completed = false;
    };

    std::unique_ptr<WebAuthSession> makeSession(const QUrl& pageURL, const QUrl& redirectURL,
                                                WebAuthSession::Completion completion) override;

    // While set, no browser opens the page: on a later turn of the event loop the session tells
    // the user through the page-not-opened handler and keeps waiting, or, without a handler,
    // fails with cannotOpenBrowser.
    void refuseToOpen(bool refuse) { refuseToOpen_ = refuse; }

    const std::vector<std::shared_ptr<SessionState>>& sessions() const { return sessions_; }
    // The latest session (null before the first).
    std::shared_ptr<SessionState> latest() const;
    // Whether the latest session was started and has neither ended nor been cancelled.
    bool isWaiting() const;

    // End the latest waiting session: the browser came back to `url`, failed with `error`,
    // or ended with neither. False when no session is waiting.
    bool redirect(const QUrl& url);
    bool fail(std::exception_ptr error);
    bool endWithNothing();

private:
    bool complete(std::optional<QUrl> url, std::exception_ptr error);

    std::vector<std::shared_ptr<SessionState>> sessions_;
    bool refuseToOpen_ = false;
};

} // namespace vx
