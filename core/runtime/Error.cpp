#include "core/runtime/Error.h"

#include <cstring>

namespace vx {

Error::Error(QString description) : description_(std::move(description)), utf8_(description_.toUtf8()) {}

PosixError::PosixError(int code) : Error(QString::fromLocal8Bit(std::strerror(code))), code_(code) {}

QString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->localizedDescription();
    return QString::fromUtf8(error.what());
}

QString describe(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace vx
