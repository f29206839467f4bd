#pragma once

namespace vx {

// The application's reverse-DNS identity: config and data folders, keyring service,
// D-Bus names, desktop-entry id and the names of its serial queues.
inline constexpr char bundleIdentifier[] = "com.vextaro.Vextaro";

} // namespace vx
