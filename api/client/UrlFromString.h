#pragma once

#include <QString>
#include <QUrl>

namespace vx {

// The URL written in `text`, which must parse strictly; otherwise throws http::TransportError
// with the code badURL. Keeps no state; callable from any thread.
QUrl urlFromString(const QString& text);

} // namespace vx
