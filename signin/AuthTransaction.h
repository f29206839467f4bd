#pragma once

#include <QUrl>

namespace vx {

// A web sign-in or sign-out that waits for the browser to come back. Either operation
// finishes the transaction's browser session with a result.
class AuthTransaction {
public:
    virtual ~AuthTransaction() = default;

    // The URL the browser came back with; whether the transaction accepted it.
    virtual bool resume(const QUrl& url) = 0;
    virtual void cancel() = 0;
};

} // namespace vx
