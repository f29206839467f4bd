#pragma once

#include <QDir>
#include <QString>

#include <optional>
#include <utility>

namespace vx {

// The client id and domain from "Pelorin.plist" in the folder `bundle`: an XML property list
// whose root dictionary holds the strings "ClientId" and "Domain" (other entries are
// ignored). Nothing, with a message line or two on standard output, when the file is
// missing, unreadable or lacks either string.
std::optional<std::pair<QString, QString>> readBundleConfiguration(const QDir& bundle);

} // namespace vx
