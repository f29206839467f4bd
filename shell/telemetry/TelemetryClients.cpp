#include "shell/telemetry/TelemetryClients.h"

#include "core/preferences/Preferences.h"
#include "core/runtime/Async.h"
#include "core/runtime/Log.h"
#include "platform/http/linux/NetworkTransport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUuid>

#include <cerrno>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <signal.h>
#include <typeinfo>
#include <unistd.h>

namespace vx {
namespace {

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newEventId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

} // namespace

// The host followed by "/batch/".
static QUrl batchEndpoint(const QUrl& host)
{
    QString text = host.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return QUrl(text + QStringLiteral("/batch/"), QUrl::StrictMode);
}

bool isAllowedTelemetryEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

TelemetrySender::TelemetrySender(const QString& name, QUrl endpoint, QList<QPair<QByteArray, QByteArray>> headers)
    : headers_(std::move(headers))
    , actor_(name)
{
    if (endpoint.isEmpty())
        return;
    if (!isAllowedTelemetryEndpoint(endpoint)) {
        log::warning("TelemetrySender", QStringLiteral("%1: the endpoint must use https (or http on this machine); "
                                                       "nothing will be sent")
                                            .arg(name));
        return;
    }
    endpoint_ = std::move(endpoint);
    http::NetworkTransport::Options options;
    options.idleTimeout = std::chrono::seconds(15);
    options.executor = &actor_;
    options.followsRedirects = false;
    transport_ = std::make_unique<http::NetworkTransport>(options);
}

TelemetrySender::~TelemetrySender()
{
    // A send in flight refers to this sender: let it end (the transport times out at worst).
    {
        std::unique_lock lock(mutex_);
        idle_.wait_for(lock, std::chrono::seconds(3), [this] { return !sending_ && !sendScheduled_; });
    }
    // The last send finishes its job on the actor; the transport's network objects live there
    // and go with it.
    actor_.runBlocking([this] { transport_.reset(); });
}

size_t TelemetrySender::queued() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void TelemetrySender::enqueue(Json item)
{
    if (!isEnabled())
        return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(item));
        while (queue_.size() > maximumQueued)
            queue_.pop_front();
        if (sending_ || sendScheduled_)
            return;
        sendScheduled_ = true;
    }
    actor_.post([this] { detach(sendQueued(), "TelemetrySender"); });
}

void TelemetrySender::flush(std::chrono::milliseconds timeout)
{
    if (!isEnabled())
        return;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty() && !sending_ && !sendScheduled_)
            return;
        if (!sending_ && !sendScheduled_) {
            sendScheduled_ = true;
            actor_.post([this] { detach(sendQueued(), "TelemetrySender"); });
        }
    }
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, timeout, [this] { return !sending_ && !sendScheduled_; });
}

QCoro::Task<void> TelemetrySender::sendQueued()
{
    for (;;) {
        std::vector<Json> batch;
        {
            std::lock_guard lock(mutex_);
            sendScheduled_ = false;
            if (queue_.empty()) {
                sending_ = false;
                idle_.notify_all();
                co_return;
            }
            sending_ = true;
            while (!queue_.empty() && batch.size() < batchSize) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        bool keep = false;
        try {
            http::Request request;
            request.method = "POST";
            QByteArray path = endpoint_.path(QUrl::FullyEncoded).toUtf8();
            if (endpoint_.hasQuery())
                path += '?' + endpoint_.query(QUrl::FullyEncoded).toUtf8();
            request.path = path;
            for (const auto& [name, value] : std::as_const(headers_))
                request.headerFields.set(name, value);
            QUrl origin = endpoint_;
            origin.setPath(QString());
            origin.setQuery(QString());
            auto answer = co_await transport_->send(request, http::Body::fromBytes(encode(batch)), origin,
                                                    QStringLiteral("telemetry"));
            if (answer.body)
                co_await answer.body->collect();
            // Refused batches are dropped; a server that is down gets them again later.
            keep = answer.response.status >= 500 || answer.response.status == 429;
        } catch (...) {
            keep = true;
        }
        std::lock_guard lock(mutex_);
        if (keep) {
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                queue_.push_front(std::move(*it));
            while (queue_.size() > maximumQueued)
                queue_.pop_back();
            sending_ = false;
            idle_.notify_all();
            co_return; // the next event or flush tries again
        }
    }
}

// ---- PostHog

PostHogClient::PostHogClient(QString apiKey, const QUrl& host, Preferences& preferences, QString version)
    : apiKey_(std::move(apiKey))
    , preferences_(preferences)
    , version_(std::move(version))
    , sender_(QStringLiteral("com.vextaro.Vextaro.analytics"), apiKey_.isEmpty() ? QUrl() : batchEndpoint(host),
              {{"Content-Type", "application/json"}})
{
    const QString key = QStringLiteral("PostHogClient.anonymousId");
    anonymousId_ = preferences_.string(key).value_or(QString());
    if (anonymousId_.isEmpty()) {
        anonymousId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        preferences_.set(key, anonymousId_);
    }
    distinctId_ = anonymousId_;
    sender_.encode = [key = apiKey_](const std::vector<Json>& items) {
        Json body = Json::object();
        body["api_key"] = toStd(key);
        body["batch"] = Json::array();
        for (const Json& item : items)
            body["batch"].push_back(item);
        return QByteArray::fromStdString(body.dump());
    };
}

PostHogClient::~PostHogClient() = default;

QString PostHogClient::distinctId() const
{
    std::lock_guard lock(mutex_);
    return distinctId_;
}

Json PostHogClient::event(const QString& name, Json properties) const
{
    std::lock_guard lock(mutex_);
    Json merged = superProperties_;
    for (auto& [key, value] : properties.items())
        merged[key] = value;
    merged["$lib"] = "vextaro";
    merged["$lib_version"] = toStd(version_);
    Json item = Json::object();
    item["event"] = toStd(name);
    item["distinct_id"] = toStd(distinctId_);
    item["properties"] = std::move(merged);
    item["timestamp"] = toStd(isoNow());
    item["uuid"] = toStd(QUuid::createUuid().toString(QUuid::WithoutBraces));
    return item;
}

void PostHogClient::identify(const QString& distinctId, const Json& userProperties)
{
    if (distinctId.isEmpty())
        return;
    {
        std::lock_guard lock(mutex_);
        distinctId_ = distinctId;
    }
    Json properties = Json::object();
    properties["$anon_distinct_id"] = toStd(anonymousId_);
    properties["$set"] = userProperties.is_object() ? userProperties : Json::object();
    sender_.enqueue(event(QStringLiteral("$identify"), std::move(properties)));
}

void PostHogClient::registerSuperProperties(const Json& properties)
{
    if (!properties.is_object())
        return;
    std::lock_guard lock(mutex_);
    for (auto& [key, value] : properties.items())
        superProperties_[key] = value;
}

void PostHogClient::unregisterSuperProperty(const QString& name)
{
    std::lock_guard lock(mutex_);
    superProperties_.erase(toStd(name));
}

void PostHogClient::reset()
{
    std::lock_guard lock(mutex_);
    distinctId_ = anonymousId_;
    superProperties_ = Json::object();
}

void PostHogClient::capture(const QString& name, Json properties)
{
    sender_.enqueue(event(name, std::move(properties)));
}

void PostHogClient::screen(const QString& identifier)
{
    capture(QStringLiteral("$screen"), Json{{"$screen_name", toStd(identifier)}});
}

void PostHogClient::applicationLaunched()
{
    const QString key = QStringLiteral("PostHogClient.version");
    const std::optional<QString> previous = preferences_.string(key);
    if (!previous)
        capture(QStringLiteral("Application Installed"), Json{{"version", toStd(version_)}});
    else if (*previous != version_)
        capture(QStringLiteral("Application Updated"),
                Json{{"version", toStd(version_)}, {"previous_version", toStd(*previous)}});
    preferences_.set(key, version_);
    capture(QStringLiteral("Application Opened"), Json{{"version", toStd(version_)}, {"from_background", false}});
}

void PostHogClient::applicationBecameActive()
{
    if (!wasBackgrounded_)
        return;
    wasBackgrounded_ = false;
    capture(QStringLiteral("Application Opened"), Json{{"version", toStd(version_)}, {"from_background", true}});
}

void PostHogClient::applicationWentToBackground()
{
    if (wasBackgrounded_)
        return;
    wasBackgrounded_ = true;
    capture(QStringLiteral("Application Backgrounded"));
}

// ---- Sentry

namespace {

int crashRecordFd = -1;
volatile sig_atomic_t crashRecorded = 0;
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Async-signal-safe: write(2) of a buffer formatted by hand.
void writeSignalRecord(int signal)
{
    char buffer[32] = "signal ";
    int length = 7;
    char digits[12];
    int count = 0;
    unsigned value = unsigned(signal);
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value && count < 11);
    while (count)
        buffer[length++] = digits[--count];
    buffer[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(crashRecordFd, buffer, size_t(length));
}

void crashSignalHandler(int signal)
{
    if (!crashRecorded && crashRecordFd >= 0) {
        crashRecorded = 1;
        writeSignalRecord(signal);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::terminate_handler previousTerminate = nullptr;

void crashTerminate()
{
    if (!crashRecorded && crashRecordFd >= 0) {
        std::string type = "unknown";
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                type = typeid(error).name();
            } catch (...) {
            }
            int status = 0;
            if (char* readable = abi::__cxa_demangle(type.c_str(), nullptr, nullptr, &status)) {
                type = readable;
                free(readable);
            }
        }
        const std::string record = "exception " + type + "\n";
        crashRecorded = 1;
        [[maybe_unused]] const ssize_t written = ::write(crashRecordFd, record.data(), record.size());
    }
    std::abort();
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

} // namespace

QUrl SentryClient::envelopeEndpoint(const QString& dsn)
{
    const QUrl url(dsn, QUrl::StrictMode);
    if (!url.isValid() || url.userName().isEmpty() || url.host().isEmpty())
        return {};
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString project = path.mid(slash + 1);
    if (project.isEmpty())
        return {};
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    endpoint.setPort(url.port());
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
    return endpoint;
}

SentryClient::SentryClient(const QString& dsn, QString environment, QString release, QString crashFolder)
    : dsn_(dsn)
    , environment_(std::move(environment))
    , release_(std::move(release))
    , crashFolder_(std::move(crashFolder))
    , sender_(QStringLiteral("com.vextaro.Vextaro.crashReporting"), envelopeEndpoint(dsn),
              {{"Content-Type", "application/x-sentry-envelope"},
               {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_client=vextaro/" + release_.toUtf8()
                                     + ", sentry_key=" + QUrl(dsn).userName().toUtf8()}})
{
    sender_.encode = [dsn = dsn_](const std::vector<Json>& items) {
        QByteArray envelopes;
        // One envelope per request holds one event; several events go as several items.
        Json header = Json::object();
        header["dsn"] = toStd(dsn);
        header["sent_at"] = toStd(isoNow());
        envelopes += QByteArray::fromStdString(header.dump()) + '\n';
        for (const Json& item : items) {
            const QByteArray payload = QByteArray::fromStdString(item.dump());
            Json itemHeader = Json::object();
            itemHeader["type"] = "event";
            itemHeader["length"] = payload.size();
            envelopes += QByteArray::fromStdString(itemHeader.dump()) + '\n' + payload + '\n';
        }
        return envelopes;
    };
}

SentryClient::~SentryClient()
{
    if (!ownRecord_.isEmpty() && !crashRecorded) {
        ::close(crashRecordFd);
        crashRecordFd = -1;
        QFile::remove(ownRecord_);
    }
}

Json SentryClient::baseEvent(const QString& level) const
{
    Json event = Json::object();
    event["event_id"] = toStd(newEventId());
    event["timestamp"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    event["platform"] = "native";
    event["level"] = toStd(level);
    event["environment"] = toStd(environment_);
    event["release"] = "vextaro@" + toStd(release_);
    std::lock_guard lock(mutex_);
    // The only personal data: the user the sign-in sets. No address, host or account name.
    if (!user_.is_null())
        event["user"] = user_;
    return event;
}

void SentryClient::setUser(const std::optional<User>& user)
{
    std::lock_guard lock(mutex_);
    if (!user) {
        user_ = nullptr;
        return;
    }
    Json value = Json::object();
    value["id"] = toStd(user->userId);
    if (user->data.is_object() && user->data.contains("org_id"))
        value["org_id"] = user->data["org_id"];
    user_ = std::move(value);
}

void SentryClient::captureError(const CapturedError& error)
{
    Json event = baseEvent(QStringLiteral("error"));
    event["exception"] = Json{{"values", Json::array({Json{{"type", toStd(error.domain)},
                                                           {"value", toStd(error.description)},
                                                           {"mechanism", Json{{"type", "generic"}, {"handled", true}}}}})}};
    event["tags"] = Json{{"code", std::to_string(error.code)}};
    sender_.enqueue(std::move(event));
}

void SentryClient::installCrashHandler()
{
    if (crashRecordFd >= 0 || crashFolder_.isEmpty())
        return;
    QDir().mkpath(crashFolder_);
    QFile::setPermissions(crashFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A name of our own, made anew, never an existing file: process ids come round again, and
    // a record an earlier process left under ours waits to be sent.
    const QString stem = QStringLiteral("%1-%2-").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());
    for (int attempt = 0; attempt < 8 && crashRecordFd < 0; ++attempt) {
        ownRecord_ =
            QDir(crashFolder_)
                .filePath(stem + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".crash"));
        crashRecordFd = ::open(QFile::encodeName(ownRecord_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (crashRecordFd < 0 && errno != EEXIST)
            break;
    }
    if (crashRecordFd < 0) {
        ownRecord_.clear();
        return;
    }
    struct sigaction action {};
    action.sa_handler = crashSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
    previousTerminate = std::set_terminate(crashTerminate);
}

void SentryClient::sendPendingCrashRecords()
{
    if (crashFolder_.isEmpty())
        return;
    const QDir folder(crashFolder_);
    for (const QString& name : folder.entryList({QStringLiteral("*.crash")}, QDir::Files)) {
        const QString path = folder.filePath(name);
        if (path == ownRecord_)
            continue;
        QFile file(path);
        QByteArray record;
        if (file.open(QIODevice::ReadOnly))
            record = file.read(4096).trimmed();
        file.close();
        QFile::remove(path);
        if (record.isEmpty())
            continue; // a process that ended without crashing
        Json event = baseEvent(QStringLiteral("fatal"));
        QString type;
        QString value;
        if (record.startsWith("signal ")) {
            type = QLatin1String(signalName(record.mid(7).toInt()));
            value = QStringLiteral("The application was stopped by %1.").arg(type);
        } else {
            type = QStringLiteral("Uncaught exception");
            value = QString::fromUtf8(record.mid(10));
        }
        event["exception"] =
            Json{{"values", Json::array({Json{{"type", toStd(type)},
                                              {"value", toStd(value)},
                                              {"mechanism", Json{{"type", "crash-record"}, {"handled", false}}}}})}};
        sender_.enqueue(std::move(event));
    }
}

} // namespace vx
