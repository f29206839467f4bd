#include "signin/DefaultOutput.h"

#include "core/runtime/Log.h"

namespace vx {

void DefaultOutput::log(const QString& line) const
{
    log::plain(line);
}

} // namespace vx
