#include "signin/diagnostics/TraceRedaction.h"

#include "core/json/JsonCoding.h"

#include <QStringList>

namespace vx::trace {
namespace {

void redactJson(Json& value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretField(QString::fromStdString(it.key())))
                it.value() = redacted;
            else
                redactJson(it.value());
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            redactJson(element);
    }
}

QString redactPairs(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char('&'));
    for (QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toUtf8());
        if (equals >= 0 && isSecretField(name))
            piece = piece.left(equals + 1) + QLatin1String(redacted);
    }
    return pieces.join(QLatin1Char('&'));
}

} // namespace

bool isSecretHeader(const QByteArray& name)
{
    static const QList<QByteArray> names = {"authorization", "proxy-authorization", "dpop", "cookie", "set-cookie"};
    return names.contains(name.toLower());
}

bool isSecretField(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("code"), QStringLiteral("code_verifier"), QStringLiteral("password"),
        QStringLiteral("otp"), QStringLiteral("oob_code"), QStringLiteral("binding_code"),
        QStringLiteral("recovery_code"), QStringLiteral("client_secret"), QStringLiteral("authn_response"),
        QStringLiteral("otp_code"), QStringLiteral("auth_session"), QStringLiteral("link_with"),
        QStringLiteral("barcode_uri"), QStringLiteral("manual_input_code"),
    };
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String("token")) || names.contains(lower);
}

QString redactBody(const QString& text)
{
    auto json = json::tryParse(text.toUtf8());
    if (!json || !(json->is_object() || json->is_array()))
        return text;
    redactJson(*json);
    return QString::fromStdString(json->dump());
}

QString redactURL(const QUrl& url)
{
    QString text = url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (url.hasQuery())
        text += QLatin1Char('?') + redactPairs(url.query(QUrl::FullyEncoded));
    if (url.hasFragment())
        text += QLatin1Char('#') + redactPairs(url.fragment(QUrl::FullyEncoded));
    return text;
}

} // namespace vx::trace
