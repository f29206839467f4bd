#include "platform/http/HttpTypes.h"

#include "core/json/Hasher.h"

namespace vx::http {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HeaderFields::HeaderFields(std::initializer_list<Field> fields) : fields_(fields) {}

std::optional<QByteArray> HeaderFields::value(const QByteArray& name) const
{
    for (const Field& field : fields_) {
        if (sameName(field.first, name))
            return field.second;
    }
    return std::nullopt;
}

bool HeaderFields::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

void HeaderFields::set(const QByteArray& name, const QByteArray& value)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < fields_.size();) {
        if (sameName(fields_[i].first, name)) {
            if (at < 0) {
                at = i;
                fields_[i] = {name, value};
                ++i;
            } else {
                fields_.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    if (at < 0)
        fields_.append({name, value});
}

void HeaderFields::append(const QByteArray& name, const QByteArray& value)
{
    fields_.append({name, value});
}

void HeaderFields::remove(const QByteArray& name)
{
    fields_.removeIf([&](const Field& field) { return sameName(field.first, name); });
}

bool operator==(const HeaderFields& a, const HeaderFields& b)
{
    if (a.fields_.size() != b.fields_.size())
        return false;
    for (qsizetype i = 0; i < a.fields_.size(); ++i) {
        if (!sameName(a.fields_[i].first, b.fields_[i].first) || a.fields_[i].second != b.fields_[i].second)
            return false;
    }
    return true;
}

std::size_t hashValue(const HeaderFields& fields)
{
    Hasher hasher;
    hasher.combine(std::size_t(fields.size()));
    for (const auto& field : fields.fields()) {
        hasher.combine(field.first.toLower());
        hasher.combine(field.second);
    }
    return hasher.finalize();
}

} // namespace vx::http
