#include "core/crypto/Base64Url.h"

namespace vx {

QString encodeBase64URLSafe(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> decodeBase64URLSafe(const QString& text)
{
    QByteArray standard;
    standard.reserve(text.size() + 3);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'-')
            standard.append('+');
        else if (u == u'_')
            standard.append('/');
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
                 || u == u'=')
            standard.append(char(u));
        else
            return std::nullopt;
    }
    while (standard.size() % 4 != 0)
        standard.append('=');

    // Padding may only close the text, and at most two characters of it.
    const qsizetype firstPad = standard.indexOf('=');
    if (firstPad >= 0) {
        if (standard.size() - firstPad > 2)
            return std::nullopt;
        for (qsizetype i = firstPad; i < standard.size(); ++i) {
            if (standard[i] != '=')
                return std::nullopt;
        }
    }
    auto result = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace vx
