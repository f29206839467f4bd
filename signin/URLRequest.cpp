#include "signin/URLRequest.h"

namespace vx {

std::optional<QByteArray> URLRequest::header(const QByteArray& name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void URLRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

void URLRequest::removeHeader(const QByteArray& name)
{
    headers.removeIf([&](const auto& field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace vx
