#pragma once

// The crash-reporting (Sentry) and product-analytics (PostHog) clients: thin, each sending
// from an actor of its own over the network transport. Start-up never waits for them; what
// they hold is bounded; an empty key or DSN sends nothing and opens no connection. Endpoints
// must be https, except on the loopback interface.

#include "core/json/Json.h"
#include "core/runtime/Actor.h"
#include "core/telemetry/TelemetryClients.h"

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vx::http {
class ClientTransport;
}

namespace vx {

class Preferences;

// https anywhere, http only to 127.0.0.0/8, ::1 or "localhost".
bool isAllowedTelemetryEndpoint(const QUrl& url);

// Sends batches of events; shared by both clients.
class TelemetrySender {
public:
    static constexpr size_t maximumQueued = 1000;
    static constexpr size_t batchSize = 100;

    // `name` names the actor; `endpoint` empty or refused means nothing is ever sent.
    TelemetrySender(const QString& name, QUrl endpoint, QList<QPair<QByteArray, QByteArray>> headers);
    ~TelemetrySender();

    bool isEnabled() const { return endpoint_.isValid(); }
    // Queues one item (the oldest is dropped beyond the bound) and sends soon.
    void enqueue(Json item);
    // Sends what is queued; waits at most `timeout` for the answers (at quit).
    void flush(std::chrono::milliseconds timeout);
    size_t queued() const;

    // How a batch of items becomes one request body.
    std::function<QByteArray(const std::vector<Json>& items)> encode;

private:
    QCoro::Task<void> sendQueued();

    QUrl endpoint_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    Actor actor_;
    std::unique_ptr<http::ClientTransport> transport_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Json> queue_;
    bool sending_ = false;
    bool sendScheduled_ = false;
};

// Product analytics for PostHog's "/batch/" endpoint.
class PostHogClient final : public AnalyticsClient {
public:
    PostHogClient(QString apiKey, const QUrl& host, Preferences& preferences, QString version);
    ~PostHogClient() override;

    void identify(const QString& distinctId, const Json& userProperties) override;
    void registerSuperProperties(const Json& properties) override;
    void unregisterSuperProperty(const QString& name) override;
    // Back to the anonymous id of this installation (the same one as before) and no super
    // properties.
    void reset() override;

    void capture(const QString& event, Json properties = Json::object());
    // "$screen" with the window's identifier as its name.
    void screen(const QString& identifier);
    // "Application Installed" or "Application Updated" when the version is new here, then
    // "Application Opened".
    void applicationLaunched();
    void applicationBecameActive();
    void applicationWentToBackground();

    void flush(std::chrono::milliseconds timeout) { sender_.flush(timeout); }
    bool isEnabled() const { return sender_.isEnabled(); }
    QString distinctId() const;

private:
    Json event(const QString& name, Json properties) const;

    QString apiKey_;
    Preferences& preferences_;
    QString version_;
    QString anonymousId_;
    mutable std::mutex mutex_;
    QString distinctId_;
    Json superProperties_ = Json::object();
    bool wasBackgrounded_ = false;
    TelemetrySender sender_;
};

// Crash reporting for Sentry's envelope endpoint, with crash records: an uncaught exception or
// a fatal signal writes one (async-signal-safe) and the next launch sends it.
class SentryClient final : public CrashReportingClient {
public:
    SentryClient(const QString& dsn, QString environment, QString release, QString crashFolder);
    ~SentryClient() override;

    void setUser(const std::optional<User>& user) override;
    void captureError(const CapturedError& error) override;

    // Sends the records earlier processes left in the crash folder, then removes them.
    void sendPendingCrashRecords();
    // Routes uncaught exceptions and fatal signals of this process into a crash record. Once
    // per process; the record of a clean exit is removed by the destructor.
    void installCrashHandler();

    void flush(std::chrono::milliseconds timeout) { sender_.flush(timeout); }
    bool isEnabled() const { return sender_.isEnabled(); }

    // The envelope endpoint and the key of a DSN; invalid when it is not one.
    static QUrl envelopeEndpoint(const QString& dsn);

private:
    Json baseEvent(const QString& level) const;

    QString dsn_;
    QString environment_;
    QString release_;
    QString crashFolder_;
    QString ownRecord_;
    mutable std::mutex mutex_;
    Json user_;
    TelemetrySender sender_;
};

} // namespace vx
