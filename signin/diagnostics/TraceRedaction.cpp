#include "signin/diagnostics/TraceRedaction.h"

#include "core/json/JsonCoding.h"

#include <QRegularExpression>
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

// Pairs split at "&" and at ";" (which some servers also split at), names read
// percent-decoded; a piece without "=" is a name alone and stays.
QString redactPairs(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[&;]"));
    QString result;
    qsizetype start = 0;
    while (start <= text.size()) {
        const QRegularExpressionMatch separator = separators.match(text, start);
        const qsizetype end = separator.hasMatch() ? separator.capturedStart() : text.size();
        const QString piece = text.mid(start, end - start);
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        QString nameText = piece.left(equals < 0 ? piece.size() : equals);
        nameText.replace(QLatin1Char('+'), QLatin1Char(' '));
        const QString name = QUrl::fromPercentEncoding(nameText.toUtf8());
        result += equals >= 0 && isSecretField(name) ? piece.left(equals + 1) + QLatin1String(redacted) : piece;
        if (!separator.hasMatch())
            break;
        result += separator.captured();
        start = end + 1;
    }
    return result;
}

// Form data as a client or server sends it: names and values of URL characters only.
bool isFormData(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^[A-Za-z0-9._~%+\-\[\]]+(=[A-Za-z0-9._~%+\-*!'()/:,@$?=]*)?([&;] ?[A-Za-z0-9._~%+\-\[\]]+(=[A-Za-z0-9._~%+\-*!'()/:,@$?=]*)?)*$)"));
    return form.match(text).hasMatch();
}

QString normalizedName(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace())
            continue;
        result += c.toLower();
    }
    return result;
}

} // namespace

bool isSecretHeader(const QByteArray& name)
{
    static const QList<QByteArray> names = {"authorization", "proxy-authorization", "dpop", "cookie", "set-cookie"};
    return names.contains(name.trimmed().toLower()) || isSecretField(QString::fromLatin1(name));
}

bool isSecretField(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("code"),          QStringLiteral("codeverifier"), QStringLiteral("otp"),
        QStringLiteral("oobcode"),       QStringLiteral("bindingcode"),  QStringLiteral("recoverycode"),
        QStringLiteral("authnresponse"), QStringLiteral("otpcode"),      QStringLiteral("authsession"),
        QStringLiteral("linkwith"),      QStringLiteral("barcodeuri"),   QStringLiteral("manualinputcode"),
    };
    const QString normalized = normalizedName(name);
    for (const char* ending : {"token", "password", "secret", "apikey"}) {
        if (normalized.endsWith(QLatin1String(ending)))
            return true;
    }
    return names.contains(normalized);
}

QString redactBody(const QString& text)
{
    if (text.isEmpty())
        return text;
    if (const auto json = json::tryParse(text.toUtf8())) {
        if (json->is_object() || json->is_array()) {
            Json copy = *json;
            redactJson(copy);
            return QString::fromStdString(copy.dump());
        }
        if (json->is_number() || json->is_boolean() || json->is_null())
            return text;
        return QLatin1String(redacted);
    }
    if (isFormData(text))
        return redactPairs(text);
    return QLatin1String(redacted);
}

QString redactURL(const QUrl& url)
{
    if (!url.isValid())
        return QLatin1String(redacted);
    QString text = url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (url.hasQuery())
        text += QLatin1Char('?') + redactPairs(url.query(QUrl::FullyEncoded));
    if (url.hasFragment())
        text += QLatin1Char('#') + redactPairs(url.fragment(QUrl::FullyEncoded));
    return text;
}

QString redactHeaderValue(const QByteArray& name, const QByteArray& value)
{
    if (isSecretHeader(name))
        return QLatin1String(redacted);
    if (value.contains('?') || value.contains('#'))
        return redactURL(QUrl::fromEncoded(value.trimmed()));
    return QString::fromUtf8(value);
}

} // namespace vx::trace
