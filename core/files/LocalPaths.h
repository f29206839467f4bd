#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Paths as the file system names them (any bytes but NUL) and as the program carries them
// (text). Valid UTF-8 reads as itself; each byte that is not part of valid UTF-8 (a Latin-1 name
// from an old archive, say) is kept as the lone surrogate U+DC80 + its value, so that every
// path, whatever its bytes, comes back to the same bytes and two such names never fall together
// (Qt's own decoding turns every such byte into U+FFFD).
namespace vx::localPaths {

QString fromBytes(QByteArrayView bytes);
QByteArray toBytes(QStringView path);

// Whether the path is text through and through: no byte was kept in it.
bool isText(QStringView path);
// The path for a person to read: every kept byte shown as U+FFFD.
QString displayed(QStringView path);

} // namespace vx::localPaths
