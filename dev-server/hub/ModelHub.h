#pragma once

#include "dev-server/hub/GeneratedModel.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace vx::devserver {

// The model hub's side of what its client speaks, over the generated model: the listing of a
// repository at a revision ("/api/models/<owner>/<name>/revision/<rev>", with each file's
// size, blob id and, for large files, their SHA-256) and its files
// ("/<owner>/<name>/resolve/<rev>/<file>"), large files through a redirect to where their
// content is ("/lfs-objects/<sha256>"), as the hub sends them to its storage. Byte ranges
// ("Range: bytes=N-") resume a download. Other repositories do not exist (404). Nothing here
// knows of HTTP's wire: a request and a reply are plain values.
class ModelHub {
public:
    struct Request {
        QByteArray method;
        QByteArray path;  // as sent, percent-encoded, without the query
        QByteArray range; // the Range header; empty when absent
    };
    struct Reply {
        int status = 404;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The body is a file's content, which the server may pace.
        bool isFileContent = false;
    };

    explicit ModelHub(const GeneratedModel& model = GeneratedModel::shared());

    // Whether the path is the hub's ("/api/models/...", ".../resolve/...", "/lfs-objects/...").
    static bool handles(const QByteArray& path);
    Reply answer(const Request& request) const;

private:
    Reply listing(const QString& repository, const QString& revision) const;
    Reply content(const GeneratedModel::File& file, const QByteArray& range) const;
    bool knowsRevision(const QString& revision) const;

    const GeneratedModel& model_;
};

} // namespace vx::devserver
