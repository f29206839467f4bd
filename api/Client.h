#pragma once

#include "platform/http/UniversalClient.h"

namespace vx {

// The typed client of the server API: one method per server operation, each handing the
// runtime client its operation id, a request serializer and a response deserializer. It
// holds no state of its own and is shared by every caller (API::client()).
class Client {
public:
    explicit Client(http::UniversalClient client) : client_(std::move(client)) {}

    const http::UniversalClient& client() const { return client_; }

private:
    http::UniversalClient client_;
};

} // namespace vx
