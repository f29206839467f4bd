#pragma once

#include "core/runtime/Error.h"

#include <QUrl>

#include <array>
#include <cstdint>

namespace vx {

// The file-access errors of the digest.
class LocalFileHandleError : public Error {
public:
    enum class Code { notAFilePath, fileLengthUnreadable, dataUnreadable, seekBeyondInt64Max };

    explicit LocalFileHandleError(Code code);
    Code code() const noexcept { return code_; }
    friend bool operator==(const LocalFileHandleError& a, const LocalFileHandleError& b) { return a.code_ == b.code_; }

private:
    Code code_;
};

using SHA256Digest = std::array<std::uint8_t, 32>;

// SHA-256 of a regular file's whole content, streamed in 8192-byte reads. Throws
// LocalFileHandleError, or PosixError for a failed stat, open or read. Anything but a
// regular file (a folder, a FIFO, a device) is refused before a byte is read, so a special
// file named like a document cannot block the caller.
SHA256Digest sha256OfFile(const QUrl& url);

} // namespace vx
