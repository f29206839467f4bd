#pragma once

#include "signin/WebAuthError.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vx {

// The result of a browser session: nothing on success, else the error.
using WebAuthResult = std::optional<WebAuthError>;
using WebAuthResultCallback = std::function<void(WebAuthResult)>;

// Runs the browser part of a sign-in or sign-out and reports its end once to the callback it
// was made with (the completion of the attempt).
class WebAuthUserAgent {
public:
    virtual ~WebAuthUserAgent() = default;

    // Opens the page.
    virtual void start() = 0;
    // Ends the browser session and reports `result`.
    virtual void finish(const WebAuthResult& result) = 0;
    // Names the session in traces.
    virtual QString description() const = 0;
};

// Finishes the agent a transaction holds, if any, and lets go of it. The holder's pointer is
// emptied first: finishing may drop the last other reference to the agent.
inline void finishAndRelease(std::shared_ptr<WebAuthUserAgent>& agent, const WebAuthResult& result)
{
    if (const auto held = std::exchange(agent, nullptr))
        held->finish(result);
}

// Makes the user agent for a page URL and the completion of the attempt.
using WebAuthUserAgentProvider =
    std::function<std::shared_ptr<WebAuthUserAgent>(const QUrl& url, WebAuthResultCallback completion)>;

} // namespace vx
