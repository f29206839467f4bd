#include "platform/runtime/Async.h"

#include "platform/runtime/Error.h"
#include "platform/runtime/Log.h"

namespace vx::detail {

void logDetachedFailure(std::string_view typeName, std::exception_ptr error)
{
    log::error(typeName, QStringLiteral("task failed: %1").arg(describe(error)));
}

} // namespace vx::detail
