#pragma once

// The JSON type of the wire and of stored records. Objects keep insertion order, so writers
// control key order; readers must not depend on it.
#include <nlohmann/json.hpp>

namespace vx {

using Json = nlohmann::ordered_json;

} // namespace vx
