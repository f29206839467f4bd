#pragma once

#include "core/runtime/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx {

// A 12-byte identifier, unique without coordination and roughly ordered by creation time:
// 4 bytes of Unix seconds, 5 random bytes drawn once per process and a 3-byte counter, all
// big-endian. Written as 24 lower-case hexadecimal characters.
class ObjectId {
public:
    using Bytes = std::array<std::uint8_t, 12>;

    class Error : public vx::Error {
    public:
        enum class Code { invalidHexString };
        explicit Error(QString message) : vx::Error(std::move(message)) {}
        Code code() const noexcept { return Code::invalidHexString; }
    };

    // A new identifier. Callable from any thread.
    ObjectId();
    explicit ObjectId(const Bytes& bytes) : oid_(bytes) {}

    // The inverse of description(); throws ObjectId::Error.
    static ObjectId fromHexString(QStringView text);

    const Bytes& oid() const { return oid_; }
    QString description() const;
    QDateTime timestamp() const;

    friend bool operator==(const ObjectId&, const ObjectId&) = default;

private:
    Bytes oid_;
};

size_t qHash(const ObjectId& id, size_t seed = 0) noexcept;

// "ins_" + an ObjectId, kept under the preference "installation_id"; computed once per process.
const QString& installationId();

class Preferences;
namespace objectid_detail {
QString installationId(Preferences& preferences);
}

} // namespace vx

template <>
struct std::hash<vx::ObjectId> {
    size_t operator()(const vx::ObjectId& id) const noexcept { return vx::qHash(id); }
};
