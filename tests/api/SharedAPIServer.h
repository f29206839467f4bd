#pragma once

// The loopback server behind the process's shared API client (API::client()), for the tests
// of the wrappers, which always call the shared client. Set up once per test binary.

#include "tests/support/ScriptedHttpServer.h"

#include <QStringList>

#include <vector>

namespace vx::test {

ScriptedHttpServer& sharedAPIServer();

// Requests the shared server has received so far.
std::size_t sharedRequestCount();
// The requests received since `count`.
std::vector<RecordedRequest> sharedRequestsSince(std::size_t count);

// While false, the shared client has no access token: every call fails before sending.
void setSignedIn(bool signedIn);

// The lines the code under test prints while this object lives.
class PrintedLines {
public:
    PrintedLines();
    ~PrintedLines();
    QStringList lines() const;
    // Whether every line was printed off the main thread.
    bool allOffMainThread() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vx::test
