#include "core/runtime/Async.h"

#include "core/runtime/Error.h"
#include "core/runtime/Log.h"

namespace vx::detail {

void logDetachedFailure(std::string_view typeName, std::exception_ptr error)
{
    log::error(typeName, QStringLiteral("task failed: %1").arg(describe(error)));
}

} // namespace vx::detail
