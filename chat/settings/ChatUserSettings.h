#pragma once

// The user's preferences for the chat: whether, and for how long, the floating panel resumes
// a conversation.

#include "core/json/Json.h"
#include "core/json/JsonCoding.h"

#include <QObject>

namespace vx {

struct ResumeBehavior {
    enum class Kind { never, during };
    Kind kind = Kind::never;
    qint64 seconds = 0; // during

    static ResumeBehavior never() { return {Kind::never, 0}; }
    static ResumeBehavior during(qint64 seconds) { return {Kind::during, seconds}; }

    // {"never": {}} or {"during": {"seconds": n}}. Reading takes the one known key and
    // ignores others; none or both fail with "Invalid number of keys found, expected one.".
    Json toJson() const;
    static ResumeBehavior decode(const json::Decoder& decoder);

    friend bool operator==(const ResumeBehavior&, const ResumeBehavior&) = default;
};

class ChatUserSettings : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const ResumeBehavior& defaultFloatingChatResumeBehavior() const { return resumeBehavior_; }
    void setDefaultFloatingChatResumeBehavior(const ResumeBehavior& behavior);

Q_SIGNALS:
    void defaultFloatingChatResumeBehaviorChanged();

private:
    ResumeBehavior resumeBehavior_;
};

} // namespace vx
