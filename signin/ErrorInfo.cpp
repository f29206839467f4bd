#include "signin/ErrorInfo.h"

#include "core/runtime/Error.h"
#include "signin/dpop/DPoPChallenge.h"

#include <QStringDecoder>
#include <QStringList>

namespace vx {

ErrorInfo::ErrorInfo()
    : values_(Json::object())
{
}

ErrorInfo::ErrorInfo(Json values, std::exception_ptr cause)
    : values_(values.is_object() ? std::move(values) : Json::object())
    , cause_(std::move(cause))
{
}

std::optional<QString> ErrorInfo::text(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

void ErrorInfo::set(const std::string& key, Json value)
{
    values_[key] = std::move(value);
}

QString ErrorInfo::description() const
{
    QStringList entries;
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        entries << QStringLiteral("\"%1\": %2")
                       .arg(QString::fromStdString(it.key()),
                            QString::fromStdString(it.value().dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    if (cause_)
        entries << QStringLiteral("\"cause\": %1").arg(describe(cause_));
    if (entries.isEmpty())
        return QStringLiteral("[:]");
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

ErrorInfo ErrorInfo::fromCause(std::exception_ptr cause)
{
    return ErrorInfo(Json{{"code", "pq.sdk.internal_error.plain"},
                          {"description", "Unable to complete the operation."}},
                     std::move(cause));
}

ErrorInfo ErrorInfo::fromDescription(const std::optional<QString>& description)
{
    if (description)
        return ErrorInfo(Json{{"code", "pq.sdk.internal_error.plain"}, {"description", description->toStdString()}});
    return ErrorInfo(Json{{"code", "pq.sdk.internal_error.empty"}, {"description", "Empty response body."}});
}

ErrorInfo ErrorInfo::fromResponse(const HttpResponse& response, const std::optional<QByteArray>& data)
{
    ErrorInfo info;
    if (const auto challenge = dpopChallengeError(response)) {
        info.set("code", challenge->error.toStdString());
        if (challenge->description)
            info.set("description", challenge->description->toStdString());
    } else if (!data || data->isEmpty()) {
        return fromDescription(std::nullopt);
    } else {
        Json body = Json::parse(data->constBegin(), data->constEnd(), nullptr, false);
        if (body.is_discarded() || !body.is_object())
            return fromDescription(decodeUtf8(*data));
        info = ErrorInfo(std::move(body));
    }
    if (const auto nonce = response.header("DPoP-Nonce"))
        info.set("dpop_nonce", nonce->toStdString());
    return info;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace vx
