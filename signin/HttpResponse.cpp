#include "signin/HttpResponse.h"

namespace vx {

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace vx
