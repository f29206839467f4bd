#include "tools/files/FindFiles.h"

#include "core/runtime/Error.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/Paths.h"
#include "tools/runner/WorkerPool.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {
namespace {

double fileModificationMilliseconds(const struct stat& status)
{
    return double(status.st_mtim.tv_sec) * 1000.0 + double(status.st_mtim.tv_nsec) / 1.0e6;
}

// One entry of a folder: its name and the type the folder gives (DT_UNKNOWN when it gives
// none).
struct FolderEntry {
    QByteArray name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of a folder, without "." and "..", in the order the file system gives them.
// A link is followed only when `followLink` (the folder the user named). Nothing when the
// folder cannot be opened; `error` then holds errno.
std::optional<std::vector<FolderEntry>> folderEntries(const QByteArray& folder, bool followLink, int& error)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(folder.constData(), flags);
    if (descriptor < 0) {
        error = errno;
        return std::nullopt;
    }
    DIR* stream = ::fdopendir(descriptor);
    if (!stream) {
        error = errno;
        ::close(descriptor);
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        entries.push_back({QByteArray(name), entry->d_type});
    }
    ::closedir(stream);
    return entries;
}

QByteArray childPath(const QByteArray& folder, const QByteArray& name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

struct FindFilesWalk {
    const QRegularExpression& expression;
    qint64 limit;
    std::vector<Components::Schemas::ToolFindFilesOutput::OutputPayload::FilesPayloadPayload> files;

    bool isFull() const { return qint64(files.size()) >= limit; }

    bool rootUnreadable = false;

    // Depth first; each folder's entries are read and the folder closed before descending,
    // so the depth of the tree costs no file descriptors. The type the folder reports spares
    // a status call for every entry but the matching files.
    void walk(const QByteArray& folder, bool isRoot)
    {
        int error = 0;
        const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder, isRoot, error);
        if (!entries) {
            // Unreadable folders below are passed over; the named one fails the search.
            rootUnreadable = rootUnreadable || isRoot;
            return;
        }
        for (const FolderEntry& entry : *entries) {
            if (isFull())
                return;
            if (entry.name.startsWith('.'))
                continue;
            const QByteArray path = childPath(folder, entry.name);
            unsigned char type = entry.type;
            struct stat status {};
            bool haveStatus = false;
            if (type == DT_UNKNOWN) {
                if (::lstat(path.constData(), &status) != 0)
                    continue;
                haveStatus = true;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                walk(path, false);
                continue;
            }
            if (type != DT_REG)
                continue;
            const QString fileName = QFile::decodeName(entry.name);
            // A match-limit error is no match.
            if (!expression.match(fileName).hasMatch())
                continue;
            if (!haveStatus && ::lstat(path.constData(), &status) != 0)
                continue;
            if (!S_ISREG(status.st_mode) || status.st_size > findFilesMaximumFileSize)
                continue;
            files.push_back({QFile::decodeName(path), fileName, qint64(status.st_size),
                             fileModificationMilliseconds(status)});
        }
    }
};

// Unicode code points after canonical composition.
bool precedesByCodePoints(const QString& a, const QString& b)
{
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

bool isExistingDirectory(const QString& standardPath)
{
    struct stat status {};
    return ::stat(QFile::encodeName(standardPath).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

QString globToRegexPattern(const QString& glob)
{
    QString pattern = QStringLiteral("^");
    for (qsizetype index = 0; index < glob.size(); ++index) {
        const QChar character = glob[index];
        switch (character.unicode()) {
        case '*':
            if (index + 1 < glob.size() && glob[index + 1] == QLatin1Char('*')) {
                pattern += QLatin1String(".*");
                ++index;
            } else {
                pattern += QLatin1String("[^/]*");
            }
            break;
        case '?':
            pattern += QLatin1String("[^/]");
            break;
        case '.':
        case '+':
        case '(':
        case ')':
        case '^':
        case '$':
        case '@':
        case '%':
        case '|':
            pattern += QLatin1Char('\\');
            pattern += character;
            break;
        default:
            pattern += character;
        }
    }
    pattern += QLatin1Char('$');
    return pattern;
}

QRegularExpression globToRegex(const QString& glob)
{
    QRegularExpression expression(globToRegexPattern(glob));
    if (!expression.isValid())
        throw Error(expression.errorString());
    return expression;
}

std::optional<FindFilesOutput> findFiles(const QString& directory, const QRegularExpression& expression, qint64 limit)
{
    FindFilesWalk walk{expression, limit, {}};
    if (limit > 0)
        walk.walk(QFile::encodeName(directory), true);
    if (walk.rootUnreadable)
        return std::nullopt;
    return FindFilesOutput{std::move(walk.files)};
}

ListDirectoryOutput listDirectory(const QString& directory, bool includeHidden)
{
    using Item = Components::Schemas::ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;
    const QByteArray folder = QFile::encodeName(directory);
    // The folder itself may be reached through a link; its entries are never followed.
    int error = 0;
    const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder, true, error);
    if (!entries)
        throw PosixError(error);
    std::vector<Item> items;
    for (const FolderEntry& entry : *entries) {
        const QByteArray& name = entry.name;
        if (!includeHidden && name.startsWith('.'))
            continue;
        const QByteArray path = childPath(folder, name);
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0)
            continue;
        Item item;
        item.name = QFile::decodeName(name);
        item.path = QFile::decodeName(path);
        item.modifiedAt = fileModificationMilliseconds(status);
        if (S_ISDIR(status.st_mode)) {
            item.type = Item::typePayload::directory;
        } else {
            item.type = Item::typePayload::file;
            item.size = qint64(status.st_size);
        }
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return precedesByCodePoints(a.name, b.name); });
    return ListDirectoryOutput{std::move(items)};
}

QCoro::Task<ToolResult<FindFilesOutput>> runFindFiles(Components::Schemas::ToolFindFilesInput::InputPayload input,
                                                      QString toolCallId, FileDiscoveryRequestManager& approvals)
{
    using Result = ToolResult<FindFilesOutput>;
    FileDiscoveryRequestParameters parameters(input);
    const bool approved = co_await approvals.requestApproval(std::move(parameters), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("File search was denied by user."));

    const QString directory = tools::standardizedPath(input.directory);
    auto exists = [directory] { return isExistingDirectory(directory); };
    if (!co_await tools::runInPool(std::move(exists)))
        co_return Result::failure(QStringLiteral("Directory does not exist: ") + input.directory);

    const qint64 limit = input.maxResults.value_or(findFilesDefaultLimit);
    QRegularExpression expression;
    try {
        expression = globToRegex(input.pattern);
    } catch (const Error& error) {
        co_return Result::failure(error.localizedDescription());
    }
    auto search = [directory, expression, limit] { return findFiles(directory, expression, limit); };
    std::optional<FindFilesOutput> output = co_await tools::runInPool(std::move(search));
    if (!output)
        co_return Result::failure(QStringLiteral("Failed to enumerate directory"));
    co_return Result::success(std::move(*output));
}

QCoro::Task<ToolResult<ListDirectoryOutput>> runListDirectory(QString path, std::optional<bool> includeHidden,
                                                              QString toolCallId,
                                                              FileDiscoveryRequestManager& approvals)
{
    using Result = ToolResult<ListDirectoryOutput>;
    using Input = Components::Schemas::ToolListDirectoryInput::InputPayload;
    FileDiscoveryRequestParameters parameters(Input{path, includeHidden});
    const bool approved = co_await approvals.requestApproval(std::move(parameters), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("Directory listing was denied by user."));

    const QString directory = tools::standardizedPath(path);
    const bool hidden = includeHidden.value_or(false);
    struct Listing {
        bool exists = false;
        std::optional<ListDirectoryOutput> output;
        QString error;
    };
    auto list = [directory, hidden] {
        Listing listing;
        listing.exists = isExistingDirectory(directory);
        if (!listing.exists)
            return listing;
        try {
            listing.output = listDirectory(directory, hidden);
        } catch (const Error& error) {
            listing.error = error.localizedDescription();
        }
        return listing;
    };
    Listing listing = co_await tools::runInPool(std::move(list));
    if (!listing.exists)
        co_return Result::failure(QStringLiteral("Directory does not exist: ") + path);
    if (!listing.output)
        co_return Result::failure(listing.error);
    co_return Result::success(std::move(*listing.output));
}

} // namespace vx
