#pragma once

#include <QSet>
#include <QString>

namespace vx::devserver {

// Faults the server plays on demand, by the request header "X-Dev-Fault" (one request) or by
// the option (every request the fault fits).
enum class Fault {
    updateRequired,   // "update-required": every API call answers 424
    usageLimit,       // "usage-limit": send answers 429 "USAGE_LIMIT_EXCEEDED"
    invalidTimestamp, // "invalid-timestamp": send answers 400 "INVALID_TIMESTAMP"
    uploadRateLimit,  // "rate-limit": upload answers 503 "RATE_LIMIT"
    cutStream,        // "cut-stream": the answer's connection is reset mid-answer
    slowStream,       // "slow-stream": text deltas come slowly (time to abort)
    errorChunk,       // "error-chunk": the answer ends with an "error" chunk
};

// The fault of a header or option value; false for an unknown name.
bool faultFromName(const QString& name, Fault& fault);

struct DevServerOptions {
    // 0: an ephemeral port. Both listen on 127.0.0.1 only.
    quint16 apiPort = 0;
    quint16 identityPort = 0;
    QString clientId = QStringLiteral("client_development");
    int accessTokenLifetimeSeconds = 3600;
    int refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    // Where the signing key, the sessions and their conversations and uploads outlive a
    // restart; empty: everything in memory.
    QString stateFolder;
    // The authorize page redirects at once instead of showing its button.
    bool autoApprove = false;
    // Pause between two streamed deltas, and the same for the slow-stream fault.
    int paceMs = 30;
    int slowPaceMs = 400;
    QSet<Fault> faults;
    // How fast the model hub sends a file's content, in KiB per second (0: at once): slow
    // enough that a download's progress can be watched.
    int hubKibPerSecond = 4096;
    // GET /dev/documents and /dev/documents/search answer (what was uploaded, and the search
    // the answers run), without a token: for tests that drive the application from outside.
    bool showUploads = false;
    // The signed-in user the tokens name.
    QString email = QStringLiteral("developer@vextaro.test");
    QString firstName = QStringLiteral("Dev");
    QString lastName = QStringLiteral("Eloper");
    QString organizationId = QStringLiteral("org_development");
};

} // namespace vx::devserver
