#include "core/crypto/Sha256.h"

#include <QCryptographicHash>

namespace vx {

QByteArray sha256Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace vx
