#include "embeddings/array/Safetensors.h"

#include "core/json/JsonCoding.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace vx::embeddings {
namespace {

// The header only nests an object of objects holding flat arrays.
constexpr int headerDepth = 8;

[[noreturn]] void invalid(const QString& path, const std::string& problem)
{
    throw SafetensorsError(QStringLiteral("Invalid weight file %1: %2").arg(path, QString::fromStdString(problem)));
}

[[noreturn]] void invalidTensor(const QString& path, const std::string& name, const std::string& problem)
{
    invalid(path, "tensor \u201c" + name + "\u201d " + problem);
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Mapping {
    void* address = MAP_FAILED;
    std::size_t length = 0;
    ~Mapping()
    {
        if (address != MAP_FAILED)
            ::munmap(address, length);
    }
};

void readExactly(int fd, void* buffer, std::size_t size, off_t offset, const QString& path)
{
    auto* target = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t count = ::pread(fd, target, size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw SafetensorsError(
                QStringLiteral("Couldn't read the weight file %1: %2")
                    .arg(path, count < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("it ended early")));
        target += count;
        size -= std::size_t(count);
        offset += count;
    }
}

struct StoredType {
    DType type;
    std::size_t size;
    bool wideInteger; // I64, narrowed to int32 on reading
};

std::optional<StoredType> storedType(const std::string& name)
{
    if (name == "F32")
        return StoredType{DType::float32, 4, false};
    if (name == "F16")
        return StoredType{DType::float16, 2, false};
    if (name == "BF16")
        return StoredType{DType::bfloat16, 2, false};
    if (name == "I32")
        return StoredType{DType::int32, 4, false};
    if (name == "U32")
        return StoredType{DType::uint32, 4, false};
    if (name == "BOOL")
        return StoredType{DType::boolean, 1, false};
    if (name == "I64")
        return StoredType{DType::int32, 8, true};
    return std::nullopt;
}

const char* typeName(DType type)
{
    switch (type) {
    case DType::float32:
        return "F32";
    case DType::float16:
        return "F16";
    case DType::bfloat16:
        return "BF16";
    case DType::int32:
        return "I32";
    case DType::uint32:
        return "U32";
    case DType::boolean:
        return "BOOL";
    }
    return "";
}

// A JSON number that is a whole, non-negative integer.
std::optional<std::uint64_t> unsignedValue(const Json& value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return std::uint64_t(value.get<std::int64_t>());
    return std::nullopt;
}

struct Entry {
    std::string name;
    StoredType type;
    Shape shape;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

Entry readEntry(const QString& path, const std::string& name, const Json& value, std::uint64_t dataSize)
{
    if (!value.is_object())
        invalidTensor(path, name, "is not described by an object");
    Entry entry;
    entry.name = name;

    const auto dtype = value.find("dtype");
    if (dtype == value.end() || !dtype->is_string())
        invalidTensor(path, name, "has no type");
    const auto type = storedType(dtype->get<std::string>());
    if (!type)
        invalidTensor(path, name, "has the unsupported type " + dtype->dump());
    entry.type = *type;

    const auto shape = value.find("shape");
    if (shape == value.end() || !shape->is_array())
        invalidTensor(path, name, "has no shape");
    std::uint64_t elements = 1;
    for (const Json& dimension : *shape) {
        const auto size = unsignedValue(dimension);
        if (!size || *size > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            invalidTensor(path, name, "has an invalid shape " + shape->dump());
        if (__builtin_mul_overflow(elements, *size, &elements))
            invalidTensor(path, name, "has a shape too large to address: " + shape->dump());
        entry.shape.push_back(std::int64_t(*size));
    }
    std::uint64_t bytes;
    if (elements > std::uint64_t(std::numeric_limits<std::int64_t>::max())
        || __builtin_mul_overflow(elements, std::uint64_t(type->size), &bytes))
        invalidTensor(path, name, "has a shape too large to address: " + shape->dump());

    const auto offsets = value.find("data_offsets");
    if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2)
        invalidTensor(path, name, "has no data offsets");
    const auto begin = unsignedValue((*offsets)[0]);
    const auto end = unsignedValue((*offsets)[1]);
    if (!begin || !end || *begin > *end)
        invalidTensor(path, name, "has invalid data offsets " + offsets->dump());
    if (*end > dataSize)
        invalidTensor(path, name,
                      "has data offsets " + offsets->dump() + " past the end of the " + std::to_string(dataSize)
                          + " bytes of data");
    if (*end - *begin != bytes)
        invalidTensor(path, name,
                      "holds " + std::to_string(*end - *begin) + " bytes, but " + dtype->dump() + " values of shape "
                          + shape->dump() + " take " + std::to_string(bytes));
    entry.begin = *begin;
    entry.end = *end;
    return entry;
}

} // namespace

ArrayMap loadSafetensors(const QString& path, std::map<std::string, std::string>* metadata)
{
    FileDescriptor file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        throw SafetensorsError(
            QStringLiteral("Couldn't open the weight file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        throw SafetensorsError(
            QStringLiteral("Couldn't read the weight file %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        invalid(path, "it is not a regular file");
    const auto fileSize = std::uint64_t(status.st_size);
    if (fileSize < 8)
        invalid(path, "it is " + std::to_string(fileSize) + " bytes long, too short for a header");

    unsigned char prefix[8];
    readExactly(file.fd, prefix, sizeof prefix, 0, path);
    std::uint64_t headerSize = 0;
    for (int i = 7; i >= 0; --i)
        headerSize = (headerSize << 8) | prefix[i];
    if (headerSize > maximumSafetensorsHeader)
        invalid(path, "its header length " + std::to_string(headerSize) + " is above the limit of "
                          + std::to_string(maximumSafetensorsHeader) + " bytes");
    if (headerSize > fileSize - 8)
        invalid(path, "its header length " + std::to_string(headerSize) + " runs past the end of the "
                          + std::to_string(fileSize) + "-byte file");

    std::string text(std::size_t(headerSize), '\0');
    readExactly(file.fd, text.data(), text.size(), 8, path);
    Json header;
    try {
        header = json::parse(text, headerDepth);
    } catch (const Error& error) {
        invalid(path, "its header is not valid JSON (" + error.localizedDescription().toStdString() + ")");
    }
    if (!header.is_object())
        invalid(path, "its header is not a JSON object");

    const std::uint64_t dataStart = 8 + headerSize;
    const std::uint64_t dataSize = fileSize - dataStart;
    std::vector<Entry> entries;
    for (const auto& [name, value] : header.items()) {
        if (name == "__metadata__") {
            if (value.is_null())
                continue;
            if (!value.is_object())
                invalid(path, "its metadata is not an object");
            for (const auto& [key, item] : value.items()) {
                if (!item.is_string())
                    invalid(path, "its metadata entry \u201c" + key + "\u201d is not a string");
                if (metadata)
                    (*metadata)[key] = item.get<std::string>();
            }
            continue;
        }
        entries.push_back(readEntry(path, name, value, dataSize));
    }

    // No two tensors may share a byte.
    std::vector<const Entry*> byOffset;
    for (const Entry& entry : entries)
        if (entry.end > entry.begin)
            byOffset.push_back(&entry);
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) { return a->begin < b->begin; });
    for (std::size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i]->begin < byOffset[i - 1]->end)
            invalidTensor(path, byOffset[i]->name, "overlaps the data of tensor \u201c" + byOffset[i - 1]->name + "\u201d");

    auto mapping = std::make_shared<Mapping>();
    if (!byOffset.empty()) {
        mapping->length = std::size_t(fileSize);
        mapping->address = ::mmap(nullptr, mapping->length, PROT_READ, MAP_PRIVATE, file.fd, 0);
        if (mapping->address == MAP_FAILED)
            throw SafetensorsError(QStringLiteral("Couldn't map the weight file %1: %2")
                                       .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const auto* data =
        mapping->address == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapping->address) + dataStart;

    ArrayMap arrays;
    for (const Entry& entry : entries) {
        const std::size_t bytes = std::size_t(entry.end - entry.begin);
        const unsigned char* first = bytes > 0 ? data + entry.begin : nullptr;
        if (bytes == 0) {
            arrays.insert_or_assign(entry.name, Array::zeros(entry.shape, entry.type.type));
            continue;
        }
        if (entry.type.wideInteger) {
            Array narrowed = Array::empty(entry.shape, DType::int32);
            auto* out = narrowed.mutableData<std::int32_t>();
            for (std::size_t i = 0; i < bytes / 8; ++i) {
                std::int64_t value;
                std::memcpy(&value, first + i * 8, sizeof value);
                if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
                    invalidTensor(path, entry.name,
                                  "holds the value " + std::to_string(value) + ", which does not fit in 32 bits");
                out[i] = std::int32_t(value);
            }
            arrays.insert_or_assign(entry.name, std::move(narrowed));
            continue;
        }
        if (entry.type.type == DType::boolean) {
            for (std::size_t i = 0; i < bytes; ++i)
                if (first[i] > 1)
                    invalidTensor(path, entry.name, "holds a boolean byte that is neither 0 nor 1");
            arrays.insert_or_assign(entry.name, Array::fromBytes(first, bytes, entry.type.type, entry.shape));
            continue;
        }
        if (reinterpret_cast<std::uintptr_t>(first) % entry.type.size == 0)
            arrays.insert_or_assign(entry.name, Array::view(mapping, first, entry.type.type, entry.shape));
        else
            arrays.insert_or_assign(entry.name, Array::fromBytes(first, bytes, entry.type.type, entry.shape));
    }
    return arrays;
}

void saveSafetensors(const QString& path, const ArrayMap& arrays, const std::map<std::string, std::string>& metadata)
{
    Json header = Json::object();
    if (!metadata.empty()) {
        Json entries = Json::object();
        for (const auto& [key, value] : metadata)
            entries[key] = value;
        header["__metadata__"] = std::move(entries);
    }
    // Wider types first, so that every tensor starts aligned to its element size.
    std::vector<std::pair<std::string, const Array*>> ordered;
    for (const auto& [name, array] : arrays)
        ordered.emplace_back(name, &array);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return itemSize(a.second->dtype()) > itemSize(b.second->dtype()); });
    std::vector<Array> contents;
    std::uint64_t offset = 0;
    for (const auto& [name, pointer] : ordered) {
        const Array& array = *pointer;
        if (!array.hasValue())
            throw SafetensorsError(QStringLiteral("Couldn't write the weight file %1: tensor \u201c%2\u201d has no value")
                                       .arg(path, QString::fromStdString(name)));
        Json shape = Json::array();
        for (const std::int64_t dimension : array.shape())
            shape.push_back(dimension);
        const std::uint64_t end = offset + array.nbytes();
        header[name] =
            Json{{"dtype", typeName(array.dtype())}, {"shape", std::move(shape)}, {"data_offsets", {offset, end}}};
        offset = end;
        contents.push_back(array.contiguous());
    }
    std::string text = header.dump();
    // Data starts on an 8-byte boundary, so every tensor of these types is aligned when mapped.
    text.append((8 - text.size() % 8) % 8, ' ');

    QSaveFile file(path);
    const auto failed = [&] {
        return SafetensorsError(QStringLiteral("Couldn't write the weight file %1: %2").arg(path, file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    char prefix[8];
    std::uint64_t length = text.size();
    for (char& byte : prefix) {
        byte = char(length & 0xff);
        length >>= 8;
    }
    bool written = file.write(prefix, 8) == 8 && file.write(text.data(), qint64(text.size())) == qint64(text.size());
    for (const Array& array : contents) {
        if (!written)
            break;
        written = file.write(static_cast<const char*>(array.rawData()), qint64(array.nbytes())) == qint64(array.nbytes());
    }
    if (!written || !file.commit())
        throw failed();
}

} // namespace vx::embeddings
