#include "embeddings/array/Array.h"

#include <QString>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace vx::embeddings {
namespace {

std::atomic<std::size_t> activeBytes{0};
std::atomic<std::size_t> peakBytes{0};

void noteAllocation(std::size_t bytes) noexcept
{
    const std::size_t now = activeBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Wide enough for the widest vector loads of the kernels.
constexpr std::size_t storageAlignment = 64;

// Freed blocks of a megabyte or more wait here for the next allocation of the same size, up to
// the cache limit: a model's pass allocates the same sizes layer after layer, and a block fresh
// from the system costs a page fault for every 4 KB written to it the first time.
struct BufferCache {
    static constexpr std::size_t smallestBlock = 1 << 20;

    std::mutex mutex;
    std::multimap<std::size_t, void*> blocks;
    std::size_t cached = 0;
    std::size_t limit = 0;

    void* take(std::size_t bytes)
    {
        if (bytes < smallestBlock)
            return nullptr;
        std::lock_guard guard(mutex);
        const auto found = blocks.find(bytes);
        if (found == blocks.end())
            return nullptr;
        void* block = found->second;
        blocks.erase(found);
        cached -= bytes;
        return block;
    }

    // False when the block does not fit under the limit (the caller frees it).
    bool keep(void* block, std::size_t bytes)
    {
        if (bytes < smallestBlock)
            return false;
        std::lock_guard guard(mutex);
        if (cached + bytes > limit)
            return false;
        blocks.emplace(bytes, block);
        cached += bytes;
        return true;
    }

    // Frees blocks, largest first, until at most `target` bytes stay. Called with the lock held.
    void shrinkTo(std::size_t target)
    {
        while (cached > target && !blocks.empty()) {
            const auto largest = std::prev(blocks.end());
            ::operator delete(largest->second, std::align_val_t(storageAlignment));
            cached -= largest->first;
            blocks.erase(largest);
        }
    }
};

BufferCache& bufferCache()
{
    // Never destroyed: arrays may be freed while the process ends.
    static BufferCache* cache = new BufferCache;
    return *cache;
}

} // namespace

namespace detail {

struct Storage {
    void* data = nullptr;
    std::size_t bytes = 0;
    bool writable = false;
    bool allocated = false;
    std::shared_ptr<const void> owner;

    Storage() = default;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage()
    {
        if (allocated) {
            const std::size_t size = bytes == 0 ? storageAlignment : bytes;
            if (!bufferCache().keep(data, size))
                ::operator delete(data, std::align_val_t(storageAlignment));
            activeBytes.fetch_sub(bytes, std::memory_order_relaxed);
        }
    }

    static std::shared_ptr<Storage> allocate(std::size_t bytes)
    {
        auto storage = std::make_shared<Storage>();
        // A zero-byte array still gets a distinct pointer, so data() is never null.
        const std::size_t size = bytes == 0 ? storageAlignment : bytes;
        storage->data = bufferCache().take(size);
        if (!storage->data)
            storage->data = ::operator new(size, std::align_val_t(storageAlignment));
        storage->bytes = bytes;
        storage->writable = true;
        storage->allocated = true;
        noteAllocation(bytes);
        return storage;
    }
};

} // namespace detail

using detail::Storage;

std::size_t itemSize(DType type) noexcept
{
    switch (type) {
    case DType::float32:
    case DType::int32:
    case DType::uint32:
        return 4;
    case DType::float16:
    case DType::bfloat16:
        return 2;
    case DType::boolean:
        return 1;
    }
    return 1;
}

const char* dtypeName(DType type) noexcept
{
    switch (type) {
    case DType::float32:
        return "float32";
    case DType::float16:
        return "float16";
    case DType::bfloat16:
        return "bfloat16";
    case DType::int32:
        return "int32";
    case DType::uint32:
        return "uint32";
    case DType::boolean:
        return "bool";
    }
    return "unknown";
}

bool isFloating(DType type) noexcept
{
    return type == DType::float32 || type == DType::float16 || type == DType::bfloat16;
}

std::string describeShape(const Shape& shape)
{
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + "]";
}

ArrayError::ArrayError(const std::string& description) : Error(QString::fromStdString(description)) {}

MemoryStatistics memoryStatistics() noexcept
{
    return {activeBytes.load(std::memory_order_relaxed), peakBytes.load(std::memory_order_relaxed)};
}

void resetPeakMemory() noexcept
{
    peakBytes.store(activeBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::size_t cacheLimit() noexcept
{
    std::lock_guard guard(bufferCache().mutex);
    return bufferCache().limit;
}

std::size_t setCacheLimit(std::size_t bytes) noexcept
{
    BufferCache& cache = bufferCache();
    std::lock_guard guard(cache.mutex);
    const std::size_t previous = cache.limit;
    cache.limit = bytes;
    cache.shrinkTo(bytes);
    return previous;
}

std::size_t cachedBytes() noexcept
{
    std::lock_guard guard(bufferCache().mutex);
    return bufferCache().cached;
}

void clearCache() noexcept
{
    BufferCache& cache = bufferCache();
    std::lock_guard guard(cache.mutex);
    cache.shrinkTo(0);
}

float halfToFloat(std::uint16_t bits) noexcept
{
    const std::uint32_t sign = std::uint32_t(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    std::uint32_t result;
    if (exponent == 0x1f) {
        result = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        result = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        result = sign;
    } else {
        // Subnormal: shift the mantissa up until its leading one becomes the implicit bit.
        int e = 113;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --e;
        }
        result = sign | (std::uint32_t(e) << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float value;
    std::memcpy(&value, &result, sizeof value);
    return value;
}

std::uint16_t floatToHalf(float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = std::uint16_t((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude > 0x7f800000u) // NaN: keep it quiet and non-zero.
        return std::uint16_t(sign | 0x7e00u | ((magnitude >> 13) & 0x3ffu));
    if (magnitude >= 0x477ff000u) // rounds to infinity (65520 and above)
        return std::uint16_t(sign | 0x7c00u);
    if (magnitude < 0x38800000u) {
        // Subnormal or zero in half precision: align the mantissa to 2^-24 and round to even.
        if (magnitude < 0x33000000u) // below half of the smallest subnormal
            return sign;
        const std::uint32_t exponent = magnitude >> 23;
        const std::uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const std::uint32_t shift = 126 - exponent; // 14..24
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return std::uint16_t(sign | half);
    }
    // Normal: rebias the exponent and round the 13 dropped bits to even.
    std::uint32_t half = ((magnitude - 0x38000000u) >> 13);
    const std::uint32_t rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;
    return std::uint16_t(sign | half);
}

float bfloat16ToFloat(std::uint16_t bits) noexcept
{
    const std::uint32_t widened = std::uint32_t(bits) << 16;
    float value;
    std::memcpy(&value, &widened, sizeof value);
    return value;
}

std::uint16_t floatToBfloat16(float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7fffffffu) > 0x7f800000u)
        return std::uint16_t((bits >> 16) | 0x40u); // quiet NaN
    const std::uint32_t roundingBias = 0x7fffu + ((bits >> 16) & 1u);
    return std::uint16_t((bits + roundingBias) >> 16);
}

Strides contiguousStrides(const Shape& shape)
{
    Strides strides(shape.size());
    std::int64_t stride = 1;
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        stride *= std::max<std::int64_t>(shape[i], 1);
    }
    return strides;
}

std::int64_t shapeSize(const Shape& shape)
{
    std::int64_t size = 1;
    for (const std::int64_t dimension : shape) {
        if (dimension < 0)
            throw ArrayError("Negative dimension in shape " + describeShape(shape));
        if (__builtin_mul_overflow(size, dimension, &size))
            throw ArrayError("The shape " + describeShape(shape) + " has too many elements");
    }
    return size;
}

namespace {

std::shared_ptr<Storage> emptyStorage()
{
    static const std::shared_ptr<Storage> storage = Storage::allocate(0);
    return storage;
}

std::size_t checkedBytes(const Shape& shape, DType type)
{
    const std::int64_t size = shapeSize(shape);
    std::size_t bytes;
    if (__builtin_mul_overflow(std::size_t(size), itemSize(type), &bytes))
        throw ArrayError("The shape " + describeShape(shape) + " has too many elements");
    return bytes;
}

} // namespace

double detail::loadElement(const void* base, DType type, std::int64_t index) noexcept
{
    switch (type) {
    case DType::float32:
        return static_cast<const float*>(base)[index];
    case DType::float16:
        return halfToFloat(static_cast<const std::uint16_t*>(base)[index]);
    case DType::bfloat16:
        return bfloat16ToFloat(static_cast<const std::uint16_t*>(base)[index]);
    case DType::int32:
        return static_cast<const std::int32_t*>(base)[index];
    case DType::uint32:
        return static_cast<const std::uint32_t*>(base)[index];
    case DType::boolean:
        return static_cast<const bool*>(base)[index] ? 1.0 : 0.0;
    }
    return 0;
}

namespace {

double loadValue(const void* base, DType type, std::int64_t index)
{
    return detail::loadElement(base, type, index);
}

template <typename Integer>
Integer saturate(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= double(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    if (truncated >= double(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    return Integer(truncated);
}

void storeValue(void* base, DType type, std::int64_t index, double value)
{
    switch (type) {
    case DType::float32:
        static_cast<float*>(base)[index] = float(value);
        break;
    case DType::float16:
        static_cast<std::uint16_t*>(base)[index] = floatToHalf(float(value));
        break;
    case DType::bfloat16:
        static_cast<std::uint16_t*>(base)[index] = floatToBfloat16(float(value));
        break;
    case DType::int32:
        static_cast<std::int32_t*>(base)[index] = saturate<std::int32_t>(value);
        break;
    case DType::uint32:
        static_cast<std::uint32_t*>(base)[index] = saturate<std::uint32_t>(value);
        break;
    case DType::boolean:
        static_cast<bool*>(base)[index] = value != 0 || std::isnan(value);
        break;
    }
}

// Calls f(storage element index of the source, destination index) for every element in
// row-major order.
template <typename F>
void forEachElement(const Shape& shape, const Strides& strides, std::int64_t offset, F&& f)
{
    const int rank = int(shape.size());
    const std::int64_t size = shapeSize(shape);
    if (size == 0)
        return;
    if (rank == 0) {
        f(offset, std::int64_t(0));
        return;
    }
    std::vector<std::int64_t> index(std::size_t(rank), 0);
    const std::int64_t inner = shape[std::size_t(rank - 1)];
    const std::int64_t innerStride = strides[std::size_t(rank - 1)];
    std::int64_t position = offset;
    for (std::int64_t out = 0; out < size; out += inner) {
        for (std::int64_t i = 0; i < inner; ++i)
            f(position + i * innerStride, out + i);
        // Advance the outer index like an odometer.
        for (int axis = rank - 2; axis >= 0; --axis) {
            const auto a = std::size_t(axis);
            position += strides[a];
            if (++index[a] < shape[a])
                break;
            position -= strides[a] * shape[a];
            index[a] = 0;
        }
    }
}

} // namespace

Array::Array() : storage_(emptyStorage()), shape_{0}, strides_{1} {}

Array Array::empty(const Shape& shape, DType type)
{
    Array array;
    array.storage_ = Storage::allocate(checkedBytes(shape, type));
    array.shape_ = shape;
    array.strides_ = contiguousStrides(shape);
    array.size_ = shapeSize(shape);
    array.dtype_ = type;
    return array;
}

Array Array::zeros(const Shape& shape, DType type)
{
    Array array = empty(shape, type);
    std::memset(array.storage_->data, 0, array.nbytes());
    return array;
}

Array Array::full(const Shape& shape, float value)
{
    Array array = empty(shape);
    float* out = array.mutableData<float>();
    for (std::int64_t i = 0; i < array.size_; ++i)
        out[i] = value;
    return array;
}

Array Array::placeholder(const Shape& shape, DType type)
{
    Array array;
    checkedBytes(shape, type);
    array.storage_ = nullptr;
    array.shape_ = shape;
    array.strides_ = contiguousStrides(shape);
    array.size_ = shapeSize(shape);
    array.dtype_ = type;
    return array;
}

Array Array::scalar(float value)
{
    return full({}, value);
}

Array Array::arange(std::int64_t n)
{
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max())
        throw ArrayError("arange: " + std::to_string(n) + " is not a valid int32 count");
    Array array = empty({n}, DType::int32);
    auto* out = array.mutableData<std::int32_t>();
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = std::int32_t(i);
    return array;
}

Array Array::fromBytes(const void* bytes, std::size_t size, DType type, const Shape& shape)
{
    Array array = empty(shape, type);
    if (size != array.nbytes())
        throw ArrayError(std::to_string(size / itemSize(type)) + " values do not fill the shape " + describeShape(shape));
    if (size > 0)
        std::memcpy(array.storage_->data, bytes, size);
    return array;
}

Array Array::fromHalfBits(std::span<const std::uint16_t> bits, DType type, const Shape& shape)
{
    if (type != DType::float16 && type != DType::bfloat16)
        throw ArrayError(std::string("fromHalfBits: ") + dtypeName(type) + " is not a half-precision type");
    return fromBytes(bits.data(), bits.size() * 2, type, shape);
}

Array Array::view(std::shared_ptr<const void> owner, const void* data, DType type, const Shape& shape)
{
    if (reinterpret_cast<std::uintptr_t>(data) % itemSize(type) != 0)
        throw ArrayError("A view's data must be aligned to its element size");
    Array array;
    auto storage = std::make_shared<Storage>();
    storage->data = const_cast<void*>(data);
    storage->bytes = checkedBytes(shape, type);
    storage->owner = std::move(owner);
    array.storage_ = std::move(storage);
    array.shape_ = shape;
    array.strides_ = contiguousStrides(shape);
    array.size_ = shapeSize(shape);
    array.dtype_ = type;
    return array;
}

std::int64_t Array::dim(int axis) const
{
    const int rank = ndim();
    const int resolved = axis < 0 ? axis + rank : axis;
    if (resolved < 0 || resolved >= rank)
        throw ArrayError("Axis " + std::to_string(axis) + " is out of range for shape " + describeShape(shape_));
    return shape_[std::size_t(resolved)];
}

bool Array::hasValue() const noexcept
{
    return storage_ != nullptr;
}

bool Array::isContiguous() const noexcept
{
    std::int64_t expected = 1;
    for (std::size_t i = shape_.size(); i-- > 0;) {
        if (shape_[i] != 1 && strides_[i] != expected)
            return false;
        expected *= shape_[i];
    }
    return true;
}

bool Array::ownsStorage() const noexcept
{
    return storage_ && storage_->allocated;
}

const void* Array::rawData() const
{
    if (!storage_)
        throw ArrayError("The array has no value yet (a parameter whose weight was not installed)");
    return static_cast<const std::byte*>(storage_->data) + offset_ * std::int64_t(itemSize(dtype_));
}

void Array::checkAccess(bool typeMatches, bool writing) const
{
    if (!typeMatches)
        throw ArrayError(std::string("The array holds ") + dtypeName(dtype_) + " values");
    if (!storage_)
        throw ArrayError("The array has no value yet (a parameter whose weight was not installed)");
    if (writing && !storage_->writable)
        throw ArrayError("The array is a read-only view");
}

Array Array::contiguous() const
{
    if (isContiguous() && hasValue())
        return *this;
    return copy();
}

Array Array::copy() const
{
    Array result = empty(shape_, dtype_);
    if (size_ == 0)
        return result;
    const auto* source = static_cast<const std::byte*>(rawData());
    auto* target = static_cast<std::byte*>(result.storage_->data);
    const std::size_t width = itemSize(dtype_);
    if (isContiguous()) {
        std::memcpy(target, source, nbytes());
        return result;
    }
    // rawData() already points at offset_, so walk from 0.
    forEachElement(shape_, strides_, 0, [&](std::int64_t from, std::int64_t to) {
        std::memcpy(target + to * std::int64_t(width), source + from * std::int64_t(width), width);
    });
    return result;
}

Array Array::astype(DType type) const
{
    if (type == dtype_)
        return copy();
    Array result = empty(shape_, type);
    const void* source = rawData();
    void* target = result.storage_->data;
    forEachElement(shape_, strides_, 0, [&](std::int64_t from, std::int64_t to) {
        storeValue(target, type, to, loadValue(source, dtype_, from));
    });
    return result;
}

std::vector<float> Array::toFloats() const
{
    std::vector<float> values(static_cast<std::size_t>(size_));
    if (size_ == 0)
        return values;
    const void* source = rawData();
    if (dtype_ == DType::float32 && isContiguous()) {
        std::memcpy(values.data(), source, nbytes());
        return values;
    }
    forEachElement(shape_, strides_, 0, [&](std::int64_t from, std::int64_t to) {
        values[std::size_t(to)] = float(loadValue(source, dtype_, from));
    });
    return values;
}

float Array::item() const
{
    if (size_ != 1)
        throw ArrayError("item() needs an array of one element, not of shape " + describeShape(shape_));
    return float(loadValue(rawData(), dtype_, 0));
}

Array Array::withLayout(Shape shape, Strides strides, std::int64_t offset) const
{
    if (shape.size() != strides.size())
        throw ArrayError("A layout needs one stride per dimension");
    Array result = *this;
    result.size_ = shapeSize(shape);
    result.shape_ = std::move(shape);
    result.strides_ = std::move(strides);
    result.offset_ = offset_ + offset;
    // The view must stay inside the storage.
    if (storage_ && result.size_ > 0) {
        std::int64_t low = result.offset_;
        std::int64_t high = result.offset_;
        for (std::size_t i = 0; i < result.shape_.size(); ++i) {
            const std::int64_t extent = (result.shape_[i] - 1) * result.strides_[i];
            (extent < 0 ? low : high) += extent;
        }
        const auto elements = std::int64_t(storage_->bytes / itemSize(dtype_));
        if (low < 0 || high >= elements)
            throw ArrayError("The view " + describeShape(result.shape_) + " reaches outside its storage");
    }
    return result;
}

} // namespace vx::embeddings
