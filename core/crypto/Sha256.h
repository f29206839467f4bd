#pragma once

#include <QByteArray>

namespace vx {

// The 32-byte SHA-256 digest of a buffer (the web sign-in's code challenge is made from it).
QByteArray sha256Digest(const QByteArray& bytes);

} // namespace vx
