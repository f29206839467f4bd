#include "signin/credentials/CredentialsArchive.h"

#include "signin/JsonFields.h"
#include "signin/records/SignInDates.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vx::credentials_archive {
namespace {

constexpr std::array<std::string_view, 9> knownKeys = {
    "class", "version", "accessToken", "tokenType", "idToken", "refreshToken", "expiresIn", "scope", "recoveryCode",
};

// A text entry: absent gives none, anything but text fails the whole reading.
bool readText(const Json& object, const char* key, std::optional<QString>& out)
{
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    if (!found->is_string())
        return false;
    out = QString::fromStdString(found->get<std::string>());
    return true;
}

} // namespace

QByteArray archive(const Credentials& credentials)
{
    Json json = Json::object();
    json["class"] = className;
    json["version"] = version;
    json["accessToken"] = credentials.accessToken().toStdString();
    json["tokenType"] = credentials.tokenType().toStdString();
    json["idToken"] = credentials.idToken().toStdString();
    if (credentials.refreshToken())
        json["refreshToken"] = credentials.refreshToken()->toStdString();
    json["expiresIn"] = signin_dates::secondsSince1970(credentials.expiresIn());
    if (credentials.scope())
        json["scope"] = credentials.scope()->toStdString();
    if (credentials.recoveryCode())
        json["recoveryCode"] = credentials.recoveryCode()->toStdString();
    return QByteArray::fromStdString(json.dump());
}

std::optional<Credentials> unarchive(const QByteArray& bytes, TimePoint now)
{
    const auto parsed = json_fields::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& object = *parsed;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(knownKeys.begin(), knownKeys.end(), it.key()) == knownKeys.end())
            return std::nullopt;
    }
    if (json_fields::valueOf(object, "class") != Json(className))
        return std::nullopt;
    const Json& recordVersion = json_fields::valueOf(object, "version");
    if (!recordVersion.is_number_integer() || recordVersion.get<long long>() != version)
        return std::nullopt;

    std::optional<QString> accessToken, tokenType, idToken, refreshToken, scope, recoveryCode;
    if (!readText(object, "accessToken", accessToken) || !readText(object, "tokenType", tokenType)
        || !readText(object, "idToken", idToken) || !readText(object, "refreshToken", refreshToken)
        || !readText(object, "scope", scope) || !readText(object, "recoveryCode", recoveryCode))
        return std::nullopt;

    TimePoint expiry = now;
    if (const auto found = object.find("expiresIn"); found != object.end()) {
        if (!found->is_number())
            return std::nullopt;
        expiry = signin_dates::fromSecondsSince1970(found->get<double>());
    }
    return Credentials(accessToken.value_or(QString()), tokenType.value_or(QString()), idToken.value_or(QString()),
                       refreshToken, expiry, scope, recoveryCode);
}

} // namespace vx::credentials_archive
