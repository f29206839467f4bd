#pragma once

#include "core/json/Json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vx {

// The client-information record every sign-in client object carries. It starts disabled and
// nothing in the application enables it, so neither its header nor its query item is sent.
struct Telemetry {
    static constexpr char headerName[] = "Pelorin-Client";
    static constexpr char queryItemName[] = "pelorinClient";
    static constexpr char libraryName[] = "Pelorin.cpp";
    static constexpr char libraryVersion[] = "1.0.0";

    bool enabled = false;
    std::optional<QString> info; // absent only when encoding failed

    // Disabled, with the encoded default client information.
    Telemetry();

    // {"name", "version", "env": {"qt": major version, "linux": kernel major.minor}}
    static Json makeInfo();
    // JSON of the object, then base64url without "=".
    static std::optional<QString> encodeInfo(const Json& info);

    // The items unchanged, or with "pelorinClient" appended when enabled and info is present.
    QList<QPair<QString, QString>> queryItems(QList<QPair<QString, QString>> items) const;
    // Rewraps the information for a library built on this one; the default version moves to
    // "env" -> "core".
    void wrapped(const QString& name, const QString& version);
};

} // namespace vx
