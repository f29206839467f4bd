#include "signin/credentials/CredentialsArchive.h"

#include "core/json/CodingErrors.h"
#include "core/json/JsonCoding.h"
#include "signin/records/SignInDates.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vx::credentials_archive {
namespace {

constexpr std::array<std::string_view, 9> knownKeys = {
    "class", "version", "accessToken", "tokenType", "idToken", "refreshToken", "expiresIn", "scope", "recoveryCode",
};

} // namespace

QByteArray archive(const Credentials& credentials)
{
    Json json = Json::object();
    json["class"] = className;
    json["version"] = version;
    json::encodeMember(json, "accessToken", credentials.accessToken());
    json::encodeMember(json, "tokenType", credentials.tokenType());
    json::encodeMember(json, "idToken", credentials.idToken());
    json::encodeMember(json, "refreshToken", credentials.refreshToken());
    json::encodeMember(json, "expiresIn", signin_dates::secondsSince1970(credentials.expiresIn()));
    json::encodeMember(json, "scope", credentials.scope());
    json::encodeMember(json, "recoveryCode", credentials.recoveryCode());
    return QByteArray::fromStdString(json.dump());
}

std::optional<Credentials> unarchive(const QByteArray& bytes, TimePoint now)
{
    const auto parsed = json::tryParse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json::Decoder decoder(*parsed);
    const json::ObjectDecoder object = decoder.object();
    for (const auto& member : object.members()) {
        if (std::find(knownKeys.begin(), knownKeys.end(), member.first) == knownKeys.end())
            return std::nullopt;
    }
    const Json* recordClass = object.find("class");
    if (!recordClass || *recordClass != Json(className))
        return std::nullopt;
    const Json* recordVersion = object.find("version");
    if (!recordVersion || !recordVersion->is_number_integer() || recordVersion->get<long long>() != version)
        return std::nullopt;

    // An entry that is absent reads as none (an expiry as `now`); one of another kind, null
    // included, fails the whole reading.
    try {
        const auto text = [&](std::string_view key) -> std::optional<QString> {
            const Json* value = object.find(key);
            return value ? std::optional<QString>(json::Decoder(*value).string()) : std::nullopt;
        };
        const auto accessToken = text("accessToken");
        const auto tokenType = text("tokenType");
        const auto idToken = text("idToken");
        const auto refreshToken = text("refreshToken");
        const auto scope = text("scope");
        const auto recoveryCode = text("recoveryCode");
        const Json* expiresIn = object.find("expiresIn");
        const TimePoint expiry = expiresIn ? signin_dates::fromSecondsSince1970(json::Decoder(*expiresIn).number()) : now;
        return Credentials(accessToken.value_or(QString()), tokenType.value_or(QString()), idToken.value_or(QString()),
                           refreshToken, expiry, scope, recoveryCode);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace vx::credentials_archive
