#include "tools/files/FindFiles.h"

#include "core/runtime/Error.h"
#include "tools/approvals/ApprovalManagers.h"
#include "tools/files/NoLinkPaths.h"
#include "tools/files/Paths.h"
#include "core/runtime/ThreadPool.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// The entries of an open folder, without "." and "..", in the order the file system gives
// them; the descriptor stays open. Nothing when it cannot be read; `error` then holds errno.
std::optional<std::vector<FolderEntry>> folderEntries(int folder, int& error)
{
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        error = errno;
        return std::nullopt;
    }
    ::lseek(copy, 0, SEEK_SET);
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        error = errno;
        ::close(copy);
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

// A folder below an open one, never through a link.
int openChildFolder(int parent, const QByteArray& name)
{
    return ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

QByteArray childPath(const QByteArray& folder, const QByteArray& name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

struct FindFilesWalk {
    const FileNamePattern& pattern;
    qint64 limit;
    QDeadlineTimer deadline;
    std::vector<Components::Schemas::ToolFindFilesOutput::OutputPayload::FilesPayloadPayload> files;

    bool isDone() const { return qint64(files.size()) >= limit || deadline.hasExpired(); }

    // Depth first; each folder's entries are read before descending, and each folder is
    // opened from its parent's descriptor, which stays open below it. The type the folder
    // reports spares a status call for every entry but the matching files.
    void walk(int folder, const QByteArray& folderPath, int depth)
    {
        int error = 0;
        const std::optional<std::vector<FolderEntry>> entries = folderEntries(folder, error);
        if (!entries)
            return; // unreadable folders below the named one are passed over
        for (const FolderEntry& entry : *entries) {
            if (isDone())
                return;
            if (entry.name.startsWith('.'))
                continue;
            unsigned char type = entry.type;
            struct stat status {};
            bool haveStatus = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(folder, entry.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStatus = true;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                if (depth >= findFilesMaximumDepth)
                    continue;
                const Descriptor child(openChildFolder(folder, entry.name));
                if (child.get() >= 0)
                    walk(child.get(), childPath(folderPath, entry.name), depth + 1);
                continue;
            }
            if (type != DT_REG)
                continue;
            const QString fileName = QFile::decodeName(entry.name);
            if (!pattern.matches(fileName))
                continue;
            if (!haveStatus && ::fstatat(folder, entry.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(status.st_mode) || status.st_size > findFilesMaximumFileSize)
                continue;
            files.push_back({QFile::decodeName(childPath(folderPath, entry.name)), fileName, qint64(status.st_size),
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

// The folder in standard form with its links resolved (the path as it is when it does not
// resolve): a few status calls, made before asking so that the question names the real place.
QString resolvedFolder(const QString& path)
{
    const QString standard = tools::standardizedPath(path);
    return tools::realLocation(standard).value_or(standard);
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

struct FileNamePattern::Compiled {
    ~Compiled() { pcre2_code_free_16(code); }
    pcre2_code_16* code = nullptr;
    qsizetype length = 0;
};

bool FileNamePattern::matches(const QString& name) const
{
    if (!compiled_)
        return false;
    // The automaton keeps its live states here; more than it has room for is no match.
    std::vector<int> workspace(size_t(std::max<qsizetype>(1000, 40 * compiled_->length)));
    pcre2_match_data_16* data = pcre2_match_data_create_16(1, nullptr);
    if (!data)
        return false;
    const int result =
        pcre2_dfa_match_16(compiled_->code, reinterpret_cast<PCRE2_SPTR16>(name.utf16()), PCRE2_SIZE(name.size()), 0, 0,
                           data, nullptr, workspace.data(), PCRE2_SIZE(workspace.size()));
    pcre2_match_data_free_16(data);
    return result >= 0;
}

FileNamePattern globToRegex(const QString& glob)
{
    const QString pattern = globToRegexPattern(glob);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                           PCRE2_UTF, &errorCode, &errorOffset, nullptr);
    if (!code) {
        // The same text as Qt's regular expressions give for it.
        throw Error(QRegularExpression(pattern).errorString());
    }
    auto compiled = std::make_shared<FileNamePattern::Compiled>();
    compiled->code = code;
    compiled->length = pattern.size();
    FileNamePattern made;
    made.compiled_ = std::move(compiled);
    return made;
}

std::optional<FindFilesOutput> findFiles(const QString& directory, const FileNamePattern& pattern, qint64 limit,
                                         std::chrono::milliseconds budget)
{
    FindFilesWalk walk{pattern, limit, QDeadlineTimer(budget), {}};
    const QByteArray root = QFile::encodeName(directory);
    const Descriptor folder(tools::openWithoutLinks(root, O_RDONLY | O_DIRECTORY));
    if (folder.get() < 0)
        return std::nullopt;
    if (limit > 0) {
        int error = 0;
        if (!folderEntries(folder.get(), error))
            return std::nullopt;
        walk.walk(folder.get(), root, 0);
    }
    return FindFilesOutput{std::move(walk.files)};
}

ListDirectoryOutput listDirectory(const QString& directory, bool includeHidden)
{
    using Item = Components::Schemas::ToolListDirectoryOutput::OutputPayload::ItemsPayloadPayload;
    const QByteArray folder = QFile::encodeName(directory);
    const Descriptor opened(tools::openWithoutLinks(folder, O_RDONLY | O_DIRECTORY));
    if (opened.get() < 0)
        throw PosixError(errno);
    int error = 0;
    const std::optional<std::vector<FolderEntry>> entries = folderEntries(opened.get(), error);
    if (!entries)
        throw PosixError(error);
    std::vector<Item> items;
    for (const FolderEntry& entry : *entries) {
        const QByteArray& name = entry.name;
        if (!includeHidden && name.startsWith('.'))
            continue;
        const QByteArray path = childPath(folder, name);
        struct stat status {};
        if (::fstatat(opened.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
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
    const QString asSent = input.directory;
    const QString directory = resolvedFolder(input.directory);
    // Where a link leads elsewhere, the user is asked about the place it leads to.
    if (directory != tools::standardizedPath(asSent))
        input.directory = directory;
    FileDiscoveryRequestParameters parameters(input);
    const bool approved = co_await approvals.requestApproval(std::move(parameters), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("File search was denied by user."));

    auto exists = [directory] { return isExistingDirectory(directory); };
    if (!co_await runInPool(std::move(exists)))
        co_return Result::failure(QStringLiteral("Directory does not exist: ") + asSent);

    const qint64 limit = input.maxResults.value_or(findFilesDefaultLimit);
    FileNamePattern pattern;
    try {
        pattern = globToRegex(input.pattern);
    } catch (const Error& error) {
        co_return Result::failure(error.localizedDescription());
    }
    auto search = [directory, pattern, limit] { return findFiles(directory, pattern, limit); };
    std::optional<FindFilesOutput> output = co_await runInPool(std::move(search));
    if (!output)
        co_return Result::failure(QStringLiteral("Failed to enumerate directory"));
    co_return Result::success(std::move(*output));
}

QCoro::Task<ToolResult<ListDirectoryOutput>> runListDirectory(QString path, std::optional<bool> includeHidden,
                                                              QString toolCallId, FileDiscoveryRequestManager& approvals)
{
    using Result = ToolResult<ListDirectoryOutput>;
    using Input = Components::Schemas::ToolListDirectoryInput::InputPayload;
    const QString directory = resolvedFolder(path);
    const bool throughLink = directory != tools::standardizedPath(path);
    FileDiscoveryRequestParameters parameters(Input{throughLink ? directory : path, includeHidden});
    const bool approved = co_await approvals.requestApproval(std::move(parameters), toolCallId);
    if (!approved)
        co_return Result::failure(QStringLiteral("Directory listing was denied by user."));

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
    Listing listing = co_await runInPool(std::move(list));
    if (!listing.exists)
        co_return Result::failure(QStringLiteral("Directory does not exist: ") + path);
    if (!listing.output)
        co_return Result::failure(listing.error);
    co_return Result::success(std::move(*listing.output));
}

} // namespace vx
