#include "signin/management/Management.h"

#include "core/json/JsonCoding.h"
#include "signin/requests/Endpoints.h"
#include "signin/state/BundleConfiguration.h"
#include "signin/state/SignInFactories.h"

#include <QUrlQuery>

namespace vx {

void UserPatchAttributes::setOrRemove(const char* key, std::optional<bool> value)
{
    if (value)
        dictionary_[key] = *value;
    else
        dictionary_.erase(key);
}

UserPatchAttributes& UserPatchAttributes::blocked(bool blocked)
{
    dictionary_["blocked"] = blocked;
    return *this;
}

UserPatchAttributes& UserPatchAttributes::email(const QString& email, std::optional<bool> verified,
                                                std::optional<bool> verify, const QString& connection,
                                                const QString& clientId)
{
    dictionary_["email"] = email.toStdString();
    setOrRemove("verify_email", verify);
    setOrRemove("email_verified", verified);
    dictionary_["connection"] = connection.toStdString();
    dictionary_["client_id"] = clientId.toStdString();
    return *this;
}

UserPatchAttributes& UserPatchAttributes::emailVerified(bool verified, const QString& connection)
{
    dictionary_["email_verified"] = verified;
    dictionary_["connection"] = connection.toStdString();
    return *this;
}

UserPatchAttributes& UserPatchAttributes::phoneNumber(const QString& phoneNumber, std::optional<bool> verified,
                                                      std::optional<bool> verify, const QString& connection,
                                                      const QString& clientId)
{
    dictionary_["phone_number"] = phoneNumber.toStdString();
    setOrRemove("verify_phone_number", verify);
    setOrRemove("phone_verified", verified);
    dictionary_["connection"] = connection.toStdString();
    dictionary_["client_id"] = clientId.toStdString();
    return *this;
}

UserPatchAttributes& UserPatchAttributes::phoneVerified(bool verified, const QString& connection)
{
    dictionary_["phone_verified"] = verified;
    dictionary_["connection"] = connection.toStdString();
    return *this;
}

UserPatchAttributes& UserPatchAttributes::password(const QString& password, std::optional<bool> verify,
                                                   const QString& connection)
{
    dictionary_["password"] = password.toStdString();
    dictionary_["connection"] = connection.toStdString();
    setOrRemove("verify_password", verify);
    return *this;
}

UserPatchAttributes& UserPatchAttributes::username(const QString& username, const QString& connection)
{
    dictionary_["username"] = username.toStdString();
    dictionary_["connection"] = connection.toStdString();
    return *this;
}

UserPatchAttributes& UserPatchAttributes::userMetadata(const Json& metadata)
{
    dictionary_["user_metadata"] = metadata;
    return *this;
}

UserPatchAttributes& UserPatchAttributes::appMetadata(const Json& metadata)
{
    dictionary_["app_metadata"] = metadata;
    return *this;
}

namespace {

std::optional<Json> managementBody(const ResponseValue& value)
{
    if (!value.data)
        return std::nullopt;
    return json::tryParse(*value.data);
}

} // namespace

Json readManagementObject(ResponseResult<ManagementError> result)
{
    if (auto* error = std::get_if<ManagementError>(&result))
        throw *error;
    const auto& value = std::get<ResponseValue>(result);
    auto body = managementBody(value);
    if (body && body->is_object())
        return std::move(*body);
    throw ManagementError::fromResponse(value.value, value.data);
}

QList<Json> readManagementList(ResponseResult<ManagementError> result)
{
    if (auto* error = std::get_if<ManagementError>(&result))
        throw *error;
    const auto& value = std::get<ResponseValue>(result);
    auto body = managementBody(value);
    if (body && body->is_array()) {
        QList<Json> objects;
        bool allObjects = true;
        for (const Json& element : *body) {
            allObjects = allObjects && element.is_object();
            objects.append(element);
        }
        if (allObjects)
            return objects;
    }
    throw ManagementError::fromResponse(value.value, value.data);
}

Management::Management(QString token, QUrl url, std::shared_ptr<http::ClientTransport> transport, Telemetry telemetry,
                       std::shared_ptr<const Logger> logger)
    : token_(std::move(token))
    , url_(std::move(url))
    , transport_(std::move(transport))
    , telemetry_(std::move(telemetry))
    , logger_(std::move(logger))
{
}

template <typename T>
Request<T, ManagementError> Management::request(const QString& path, const QString& method, Json parameters,
                                                typename Request<T, ManagementError>::Handler handler,
                                                const std::function<void(QUrl&)>& adjust) const
{
    QUrl target = url_;
    std::exception_ptr refusal;
    try {
        target = appendingPathSegments(url_, path);
        if (adjust)
            adjust(target);
    } catch (...) {
        refusal = std::current_exception();
    }
    Request<T, ManagementError> built(transport_, target, method, std::move(handler), std::move(parameters),
                                      {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token_}}, logger_,
                                      telemetry_);
    return refusal ? built.refused(refusal) : built;
}

Request<Json, ManagementError> Management::get(const QString& userId, const QStringList& fields, bool include) const
{
    const QString joined = fields.join(QLatin1Char(','));
    return request<Json>(QStringLiteral("api/v2/users/") + userId, QStringLiteral("GET"), Json::object(),
                         readManagementObject, [&](QUrl& url) {
                             if (joined.isEmpty())
                                 return;
                             QUrlQuery query;
                             query.addQueryItem(QStringLiteral("fields"), joined);
                             query.addQueryItem(QStringLiteral("include_fields"),
                                                include ? QStringLiteral("true") : QStringLiteral("false"));
                             url.setQuery(query);
                         });
}

Request<Json, ManagementError> Management::update(const QString& userId, const UserPatchAttributes& attributes) const
{
    return request<Json>(QStringLiteral("api/v2/users/") + userId, QStringLiteral("PATCH"), attributes.dictionary(),
                         readManagementObject);
}

Request<Json, ManagementError> Management::update(const QString& userId, const Json& userMetadata) const
{
    return update(userId, UserPatchAttributes().userMetadata(userMetadata));
}

Request<QList<Json>, ManagementError> Management::link(const QString& userId, const QString& otherAccountToken) const
{
    return request<QList<Json>>(QStringLiteral("api/v2/users/") + userId + QStringLiteral("/identities"),
                                QStringLiteral("POST"), Json{{"link_with", otherAccountToken.toStdString()}},
                                readManagementList);
}

Request<QList<Json>, ManagementError> Management::link(const QString& userId, const QString& otherUserId,
                                                       const QString& provider,
                                                       const std::optional<QString>& connectionId) const
{
    Json body{{"user_id", otherUserId.toStdString()}, {"provider", provider.toStdString()}};
    if (connectionId)
        body["connection_id"] = connectionId->toStdString();
    return request<QList<Json>>(QStringLiteral("api/v2/users/") + userId + QStringLiteral("/identities"),
                                QStringLiteral("POST"), std::move(body), readManagementList);
}

Request<QList<Json>, ManagementError> Management::unlink(const QString& identityId, const QString& provider,
                                                         const QString& userId) const
{
    return request<QList<Json>>(QStringLiteral("api/v2/users/") + userId + QStringLiteral("/identities/") + provider
                                    + QLatin1Char('/') + identityId,
                                QStringLiteral("DELETE"), Json::object(), readManagementList);
}

std::shared_ptr<Users> users(const QString& token, const QString& domain, std::shared_ptr<http::ClientTransport> transport)
{
    return std::make_shared<Management>(token, domainURL(domain), std::move(transport), Telemetry());
}

std::shared_ptr<Users> users(const QString& token, std::shared_ptr<http::ClientTransport> transport, const QDir& bundle)
{
    const auto configuration = readBundleConfiguration(bundle);
    if (!configuration)
        return nullptr;
    return users(token, configuration->second, std::move(transport));
}

} // namespace vx
