#include "api/runtime/Converter.h"

#include "core/json/JsonWriter.h"

#include <QUrl>

namespace vx::http {
namespace {

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c <= ' ' || c == '/' || c == ';' || c == '=' || c == ',' || c == '"' || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    }
    return true;
}

} // namespace

std::optional<MediaType> MediaType::parse(QByteArrayView text)
{
    const QList<QByteArray> parts = text.toByteArray().split(';');
    const QByteArray essence = parts.first().trimmed();
    const qsizetype slash = essence.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    MediaType media;
    media.type = essence.left(slash);
    media.subtype = essence.mid(slash + 1);
    if (!isToken(media.type) || !isToken(media.subtype))
        return std::nullopt;
    if (media.type == "*" && media.subtype == "*")
        media.kind = Kind::any;
    else if (media.subtype == "*")
        media.kind = Kind::anySubtype;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.isEmpty())
            continue;
        const qsizetype equals = parameter.indexOf('=');
        if (equals <= 0)
            return std::nullopt;
        media.parameters.insert_or_assign(parameter.left(equals).trimmed(), parameter.mid(equals + 1).trimmed());
    }
    return media;
}

QByteArray MediaType::description() const
{
    QByteArray text = type + '/' + subtype;
    for (const auto& [name, value] : parameters)
        text += "; " + name + '=' + value;
    return text;
}

namespace converter {

QByteArray escapePathComponent(const QString& value)
{
    // Qt leaves exactly the unreserved characters as they are.
    return QUrl::toPercentEncoding(value);
}

QByteArray renderPath(std::string_view pathTemplate, const std::vector<QString>& parameters)
{
    QByteArray path;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pathTemplate.size(); ++i) {
        if (pathTemplate[i] == '{' && i + 1 < pathTemplate.size() && pathTemplate[i + 1] == '}'
            && next < parameters.size()) {
            path += escapePathComponent(parameters[next++]);
            ++i;
        } else {
            path += pathTemplate[i];
        }
    }
    return path;
}

QByteArray acceptHeaderValue(const std::vector<AcceptEntry>& entries)
{
    QByteArray value;
    for (const AcceptEntry& entry : entries) {
        if (!value.isEmpty())
            value += ", ";
        value += entry.contentType;
        if (entry.quality != 1000)
            value += "; q=" + QByteArray::number(entry.quality / 1000.0, 'f', 3);
    }
    return value;
}

void setAcceptHeader(HeaderFields& fields, const std::vector<AcceptEntry>& entries)
{
    fields.set("Accept", acceptHeaderValue(entries));
}

QByteArray encodeJsonBody(const Json& value)
{
    return json::write(value, json::WriterOptions{.sortedKeys = true, .prettyPrinted = true, .escapeSlashes = true});
}

Body setJsonBody(const Json& value, HeaderFields& fields, const QByteArray& contentType)
{
    QByteArray bytes = encodeJsonBody(value);
    fields.set("Content-Type", contentType);
    fields.set("Content-Length", QByteArray::number(bytes.size()));
    return Body::fromBytes(std::move(bytes));
}

void validateContentType(const HeaderFields& responseFields, const QByteArray& acceptable)
{
    const auto header = responseFields.value("Content-Type");
    const auto received = header ? MediaType::parse(*header) : std::nullopt;
    if (!received || received->kind != MediaType::Kind::concrete)
        return;
    const auto wanted = MediaType::parse(acceptable);
    if (!wanted)
        return;
    bool matches = received->type.compare(wanted->type, Qt::CaseInsensitive) == 0
                   && received->subtype.compare(wanted->subtype, Qt::CaseInsensitive) == 0;
    for (const auto& [name, value] : wanted->parameters) {
        const auto found = received->parameters.find(name);
        matches = matches && found != received->parameters.end() && found->second == value;
    }
    if (!matches) {
        throw RuntimeError::unexpectedContentType(QString::fromUtf8(acceptable), QString::fromUtf8(received->description()));
    }
}

QCoro::Task<Json> readJsonBody(std::optional<Body> body)
{
    if (!body)
        throw RuntimeError::missingRequiredResponseBody();
    const QByteArray bytes = co_await body->collect();
    co_return json::parse(bytes);
}

Body takeBody(std::optional<Body> body)
{
    if (!body)
        throw RuntimeError::missingRequiredResponseBody();
    return std::move(*body);
}

} // namespace converter

} // namespace vx::http
