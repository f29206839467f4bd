#pragma once

#include "core/json/Json.h"
#include "platform/http/ClientTransport.h"
#include "signin/diagnostics/Logger.h"
#include "signin/diagnostics/Telemetry.h"
#include "signin/dpop/DPoP.h"
#include "signin/errors/AuthenticationError.h"
#include "signin/errors/ClientErrors.h"
#include "signin/requests/Endpoints.h"
#include "signin/requests/Exchange.h"
#include "signin/requests/OAuthParameters.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vx {

// One HTTP call of the sign-in client: where it goes, what it sends, and the handler that
// turns the answer into the caller's result. An immutable value: the builder operations
// return changed copies, and every start sends the request anew through the transport of
// the sign-in (makeSignInTransport: redirects are answers, TLS verified).
//
// T is the result, E the error type (an error built from an ErrorInfo and a status, such as
// AuthenticationError). The handler receives the accepted response or the request's error,
// and returns the result or throws (the error it was given, or one of its own).
template <typename T, typename E = AuthenticationError>
class Request {
public:
    using Result = T;
    using ErrorType = E;
    using Handler = std::function<T(ResponseResult<E>)>;
    using Headers = QMap<QString, QString>;

    Request(std::shared_ptr<http::ClientTransport> transport, QUrl url, QString method, Handler handle,
            Json parameters = Json::object(), Headers headers = {}, std::shared_ptr<const Logger> logger = {},
            Telemetry telemetry = {}, std::shared_ptr<const DPoP> dpop = {})
        : transport_(std::move(transport))
        , url_(std::move(url))
        , method_(std::move(method))
        , handle_(std::move(handle))
        , parameters_(parameters.is_object() ? std::move(parameters) : Json::object())
        , headers_(std::move(headers))
        , logger_(std::move(logger))
        , telemetry_(std::move(telemetry))
        , dpop_(std::move(dpop))
    {
    }

    const std::shared_ptr<http::ClientTransport>& transport() const { return transport_; }
    const QUrl& url() const { return url_; }
    const QString& method() const { return method_; }
    const Handler& handle() const { return handle_; }
    const Json& parameters() const { return parameters_; }
    const Headers& headers() const { return headers_; }
    const std::shared_ptr<const Logger>& logger() const { return logger_; }
    const Telemetry& telemetry() const { return telemetry_; }
    const std::shared_ptr<const DPoP>& dpop() const { return dpop_; }

    // A copy whose parameters are these overlaid with `extra` (a given key wins); then
    // "scope" gets "openid" ensured when it is text, and is removed otherwise.
    Request parameters(const Json& extra) const
    {
        Request copy = *this;
        if (extra.is_object()) {
            for (auto it = extra.begin(); it != extra.end(); ++it)
                copy.parameters_[it.key()] = it.value();
        }
        const auto scope = copy.parameters_.find("scope");
        if (scope != copy.parameters_.end() && scope->is_string()) {
            *scope = ensureOpenIDScope(QString::fromStdString(scope->template get<std::string>()))->toStdString();
        } else {
            copy.parameters_.erase("scope");
        }
        return copy;
    }

    // A copy whose headers are these with `extra` merged over them (a given name wins).
    Request headers(const Headers& extra) const
    {
        Request copy = *this;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            copy.headers_.insert(it.key(), it.value());
        return copy;
    }

    // A copy that fails before anything is sent, with the cause builder's error (status 0)
    // carrying `reason`: for requests that a client finds unsafe to send.
    Request refused(std::exception_ptr reason) const
    {
        Request copy = *this;
        copy.refusal_ = std::move(reason);
        return copy;
    }
    const std::exception_ptr& refusal() const { return refusal_; }

    // The HTTP request for the current fields. Throws RequestBodyError when the parameters
    // cannot be serialised.
    PreparedRequest prepare() const { return request_detail::prepare(url_, method_, parameters_, headers_, telemetry_); }

    // Sends the request and returns what the handler makes of the answer; throws E (or what
    // the handler throws). One retry follows an error whose code is "use_dpop_nonce".
    // Runs on the calling executor (the GUI thread or an actor) and finishes there.
    QCoro::Task<T> start() const { return run(*this); }

    // The request's error for an exchange that ended before an accepted response.
    static E errorFor(const request_detail::ExchangeOutcome& outcome)
    {
        using Kind = request_detail::ExchangeOutcome::Kind;
        switch (outcome.kind) {
        case Kind::transportFailure:
            return apiErrorFromCause<E>(outcome.transportError, outcome.response.status);
        case Kind::noResponse:
            return apiErrorFromDescription<E>(std::nullopt, 0);
        case Kind::emptyBody:
            return apiErrorFromDescription<E>(std::nullopt, outcome.response.status);
        case Kind::errorResponse:
        case Kind::accepted:
            break;
        }
        return apiErrorFromResponse<E>(outcome.response, outcome.data);
    }

private:
    // Takes the request by value: a started request does not depend on the caller's copy.
    static QCoro::Task<T> run(Request self)
    {
        if (self.refusal_)
            co_return self.handle_(ResponseResult<E>(std::in_place_index<1>, apiErrorFromCause<E>(self.refusal_, 0)));
        PreparedRequest prepared;
        try {
            if (!isAllowedSignInTransport(self.url_))
                throw InsecureTransportError(self.url_);
            prepared = self.prepare();
        } catch (const Error&) {
            co_return self.handle_(
                ResponseResult<E>(std::in_place_index<1>, apiErrorFromCause<E>(std::current_exception(), 0)));
        }

        for (int attempt = 0;; ++attempt) {
            if (self.dpop_) {
                try {
                    if (self.dpop_->needsProof(self.url_, self.parameters_))
                        prepared.request.headerFields.set("DPoP", self.dpop_->attachProof(prepared).toUtf8());
                } catch (...) {
                    co_return self.handle_(
                        ResponseResult<E>(std::in_place_index<1>, apiErrorFromCause<E>(std::current_exception(), 0)));
                }
            }
            if (self.logger_)
                self.logger_->traceRequest(prepared);

            const request_detail::Exchange exchange = co_await request_detail::exchange(self.transport_, prepared);

            if (self.logger_ && !exchange.transportError && exchange.response)
                self.logger_->traceResponse(&*exchange.response, exchange.body);
            DPoP::captureNonce(exchange.response ? &*exchange.response : nullptr);

            const auto outcome = request_detail::evaluateResponse(exchange);
            if (outcome.kind == request_detail::ExchangeOutcome::Kind::accepted)
                co_return self.handle_(
                    ResponseResult<E>(std::in_place_index<0>, ResponseValue{outcome.response, outcome.data}));
            E error = errorFor(outcome);
            if (DPoP::shouldRetryWithNonce(error, attempt))
                continue;
            co_return self.handle_(ResponseResult<E>(std::in_place_index<1>, std::move(error)));
        }
    }

    std::shared_ptr<http::ClientTransport> transport_;
    QUrl url_;
    QString method_;
    Handler handle_;
    Json parameters_;
    Headers headers_;
    std::shared_ptr<const Logger> logger_;
    Telemetry telemetry_;
    std::shared_ptr<const DPoP> dpop_;
    std::exception_ptr refusal_;
};

} // namespace vx
