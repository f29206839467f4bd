#pragma once

#include "core/json/Json.h"
#include "platform/http/ClientTransport.h"
#include "signin/diagnostics/Logger.h"
#include "signin/diagnostics/Telemetry.h"
#include "signin/management/ManagementError.h"
#include "signin/requests/Request.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace vx {

// The body of a user update, built by chained calls; an absent optional flag removes its key.
class UserPatchAttributes {
public:
    UserPatchAttributes() = default;
    explicit UserPatchAttributes(Json dictionary)
        : dictionary_(dictionary.is_object() ? std::move(dictionary) : Json::object())
    {
    }

    const Json& dictionary() const { return dictionary_; }

    UserPatchAttributes& blocked(bool blocked);
    UserPatchAttributes& email(const QString& email, std::optional<bool> verified, std::optional<bool> verify,
                               const QString& connection, const QString& clientId);
    UserPatchAttributes& emailVerified(bool verified, const QString& connection);
    UserPatchAttributes& phoneNumber(const QString& phoneNumber, std::optional<bool> verified, std::optional<bool> verify,
                                     const QString& connection, const QString& clientId);
    UserPatchAttributes& phoneVerified(bool verified, const QString& connection);
    UserPatchAttributes& password(const QString& password, std::optional<bool> verify, const QString& connection);
    UserPatchAttributes& username(const QString& username, const QString& connection);
    UserPatchAttributes& userMetadata(const Json& metadata);
    UserPatchAttributes& appMetadata(const Json& metadata);

private:
    void setOrRemove(const char* key, std::optional<bool> value);
    Json dictionary_ = Json::object();
};

// The identity service's user records ("api/v2/users/"), for an administrator's token. Every
// operation only builds a request; nothing is sent until it is started.
class Users {
public:
    virtual ~Users() = default;

    virtual const QString& token() const = 0;
    virtual const QUrl& url() const = 0;
    virtual const std::shared_ptr<const Logger>& logger() const = 0;
    virtual void setLogger(std::shared_ptr<const Logger> logger) = 0;
    virtual const Telemetry& telemetry() const = 0;
    virtual void setTelemetry(Telemetry telemetry) = 0;

    // GET; with field names, the query "fields" (joined by ",") and "include_fields".
    virtual Request<Json, ManagementError> get(const QString& userId, const QStringList& fields, bool include) const = 0;
    // PATCH with a copy of the attributes taken now.
    virtual Request<Json, ManagementError> update(const QString& userId, const UserPatchAttributes& attributes) const = 0;
    virtual Request<Json, ManagementError> update(const QString& userId, const Json& userMetadata) const = 0;
    // POST ".../identities" with "link_with".
    virtual Request<QList<Json>, ManagementError> link(const QString& userId, const QString& otherAccountToken) const = 0;
    // POST ".../identities" with "user_id", "provider" and, when given, "connection_id".
    virtual Request<QList<Json>, ManagementError> link(const QString& userId, const QString& otherUserId,
                                                       const QString& provider,
                                                       const std::optional<QString>& connectionId) const = 0;
    // DELETE ".../identities/<provider>/<identity>".
    virtual Request<QList<Json>, ManagementError> unlink(const QString& identityId, const QString& provider,
                                                         const QString& userId) const = 0;
};

// The answer as a JSON object (or a list of objects); anything else fails with the shared
// builder's error of the response and its body.
Json readManagementObject(ResponseResult<ManagementError> result);
QList<Json> readManagementList(ResponseResult<ManagementError> result);

class Management final : public Users {
public:
    Management(QString token, QUrl url, std::shared_ptr<http::ClientTransport> transport, Telemetry telemetry = {},
               std::shared_ptr<const Logger> logger = {});

    const QString& token() const override { return token_; }
    const QUrl& url() const override { return url_; }
    const std::shared_ptr<const Logger>& logger() const override { return logger_; }
    void setLogger(std::shared_ptr<const Logger> logger) override { logger_ = std::move(logger); }
    const Telemetry& telemetry() const override { return telemetry_; }
    void setTelemetry(Telemetry telemetry) override { telemetry_ = std::move(telemetry); }

    Request<Json, ManagementError> get(const QString& userId, const QStringList& fields, bool include) const override;
    Request<Json, ManagementError> update(const QString& userId, const UserPatchAttributes& attributes) const override;
    Request<Json, ManagementError> update(const QString& userId, const Json& userMetadata) const override;
    Request<QList<Json>, ManagementError> link(const QString& userId, const QString& otherAccountToken) const override;
    Request<QList<Json>, ManagementError> link(const QString& userId, const QString& otherUserId, const QString& provider,
                                               const std::optional<QString>& connectionId) const override;
    Request<QList<Json>, ManagementError> unlink(const QString& identityId, const QString& provider,
                                                 const QString& userId) const override;

private:
    template <typename T>
    Request<T, ManagementError> request(const QString& path, const QString& method, Json parameters,
                                        typename Request<T, ManagementError>::Handler handler,
                                        const std::function<void(QUrl&)>& adjust = {}) const;

    QString token_;
    QUrl url_;
    std::shared_ptr<http::ClientTransport> transport_;
    Telemetry telemetry_;
    std::shared_ptr<const Logger> logger_;
};

// The user-management client for an administrator's token; its URL is the domain's
// (domainURL). With a bundle, the domain of its configuration file; nothing when it yields none.
std::shared_ptr<Users> users(const QString& token, const QString& domain, std::shared_ptr<http::ClientTransport> transport);
std::shared_ptr<Users> users(const QString& token, std::shared_ptr<http::ClientTransport> transport, const QDir& bundle);

} // namespace vx
