#include "core/crypto/SecureRandom.h"

#include <openssl/rand.h>

#include <climits>

namespace vx {

SecureRandomError::SecureRandomError() : Error(QStringLiteral("The secure random source could not provide random bytes.")) {}

QByteArray secureRandomBytes(qsizetype count, const RandomSource& source)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto* buffer = reinterpret_cast<unsigned char*>(bytes.data());
    bool filled;
    if (source)
        filled = source(buffer, std::size_t(count));
    else
        filled = count <= INT_MAX && RAND_bytes(buffer, int(count)) == 1;
    if (!filled)
        throw SecureRandomError();
    return bytes;
}

} // namespace vx
