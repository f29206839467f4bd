#pragma once

// The array type the embedding models compute with: an n-dimensional block of numbers with a
// shape and strides (in elements), sharing its storage with the views made from it. Arrays are
// values: operations make new arrays and never change their inputs. Computation happens in
// 32-bit floats; the other types are for storage (half-precision weights, token ids, masks,
// packed quantised weights).

#include "core/runtime/Error.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace vx::embeddings {

enum class DType : std::uint8_t { float32, float16, bfloat16, int32, uint32, boolean };

std::size_t itemSize(DType type) noexcept;
// "float32", "float16", "bfloat16", "int32", "uint32", "bool".
const char* dtypeName(DType type) noexcept;
bool isFloating(DType type) noexcept;

using Shape = std::vector<std::int64_t>;
using Strides = std::vector<std::int64_t>;

// "[2, 7, 3]".
std::string describeShape(const Shape& shape);

// A wrong shape, type or argument given to an array operation.
class ArrayError : public Error {
public:
    explicit ArrayError(const std::string& description);
};

// Bytes the array layer has allocated and not yet freed, and the most it held at once since the
// last reset. Views of mapped files are not counted.
struct MemoryStatistics {
    std::size_t activeBytes = 0;
    std::size_t peakBytes = 0;
};
MemoryStatistics memoryStatistics() noexcept;
void resetPeakMemory() noexcept;

// Freed blocks of a megabyte or more are kept for reuse by the next allocation of the same size,
// up to the cache limit (0 by default: nothing is kept). Cached bytes are not active bytes.
std::size_t cacheLimit() noexcept;
// Returns the limit in force before; blocks over the new limit are freed.
std::size_t setCacheLimit(std::size_t bytes) noexcept;
std::size_t cachedBytes() noexcept;
// Frees every cached block.
void clearCache() noexcept;

// Half-precision conversions (IEEE binary16 and bfloat16), rounding to nearest even.
float halfToFloat(std::uint16_t bits) noexcept;
std::uint16_t floatToHalf(float value) noexcept;
float bfloat16ToFloat(std::uint16_t bits) noexcept;
std::uint16_t floatToBfloat16(float value) noexcept;

namespace detail {
struct Storage;

// Element `index` (counted in elements from `base`) of any type as a double, which holds every
// value of the supported types exactly.
double loadElement(const void* base, DType type, std::int64_t index) noexcept;

template <typename T>
constexpr bool matchesDType(DType type)
{
    if constexpr (std::is_same_v<T, float>)
        return type == DType::float32;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return type == DType::float16 || type == DType::bfloat16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return type == DType::int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return type == DType::uint32;
    else if constexpr (std::is_same_v<T, bool>)
        return type == DType::boolean;
    else
        return false;
}

template <typename T>
constexpr DType dtypeOf()
{
    if constexpr (std::is_same_v<T, float>)
        return DType::float32;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return DType::int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return DType::uint32;
    else {
        static_assert(std::is_same_v<T, bool>, "float, int32_t, uint32_t or bool");
        return DType::boolean;
    }
}
} // namespace detail

class Array {
public:
    // An empty float32 array of shape [0].
    Array();

    // Uninitialised storage of that shape, to be filled through mutableData().
    static Array empty(const Shape& shape, DType type = DType::float32);
    static Array zeros(const Shape& shape, DType type = DType::float32);
    static Array full(const Shape& shape, float value);
    // A shape and type without storage: a layer's parameter before its weight is installed.
    static Array placeholder(const Shape& shape, DType type);
    // A 0-dimensional float32 array.
    static Array scalar(float value);
    // 0, 1, ... n-1 as int32.
    static Array arange(std::int64_t n);

    // Copies of the values, in row-major order; the shape's size must match.
    template <typename T>
    static Array from(std::span<const T> values, const Shape& shape)
    {
        return fromBytes(values.data(), values.size() * sizeof(T), detail::dtypeOf<T>(), shape);
    }
    template <typename T>
    static Array from(std::initializer_list<T> values, const Shape& shape)
    {
        return from(std::span<const T>(values.begin(), values.size()), shape);
    }
    template <typename T>
    static Array from(const std::vector<T>& values, const Shape& shape)
    {
        return from(std::span<const T>(values.data(), values.size()), shape);
    }
    // float16 or bfloat16 values given as their bit patterns.
    static Array fromHalfBits(std::span<const std::uint16_t> bits, DType type, const Shape& shape);
    // A copy of raw little-endian element bytes.
    static Array fromBytes(const void* bytes, std::size_t size, DType type, const Shape& shape);
    // A read-only view of memory that `owner` keeps alive (a mapped file). `data` must be
    // aligned to the element size.
    static Array view(std::shared_ptr<const void> owner, const void* data, DType type, const Shape& shape);

    DType dtype() const noexcept { return dtype_; }
    const Shape& shape() const noexcept { return shape_; }
    const Strides& strides() const noexcept { return strides_; }
    int ndim() const noexcept { return int(shape_.size()); }
    // The size of an axis; negative axes count from the end.
    std::int64_t dim(int axis) const;
    std::int64_t size() const noexcept { return size_; }
    std::size_t nbytes() const noexcept { return std::size_t(size_) * itemSize(dtype_); }
    // False for a placeholder.
    bool hasValue() const noexcept;
    // Row-major with no gaps (a view may still start inside its storage).
    bool isContiguous() const noexcept;
    // True when the storage was allocated by the array layer (not a view of a mapped file).
    bool ownsStorage() const noexcept;

    // The first element; strides give the others. The type must match the array's.
    template <typename T>
    const T* data() const
    {
        checkAccess(detail::matchesDType<T>(dtype_), false);
        return static_cast<const T*>(rawData());
    }
    // Writable elements of an array made by empty() or zeros() (or a copy of one) and not shared
    // with another array yet.
    template <typename T>
    T* mutableData()
    {
        checkAccess(detail::matchesDType<T>(dtype_), true);
        return static_cast<T*>(const_cast<void*>(rawData()));
    }
    const void* rawData() const;

    // The same values in row-major order, in storage of its own when a copy was needed.
    Array contiguous() const;
    // A contiguous copy with storage of its own.
    Array copy() const;
    // The values converted to another type (a contiguous copy). Floats become integers by
    // truncation toward zero; anything non-zero becomes true.
    Array astype(DType type) const;

    // The values in row-major order as float32 (converting from any type).
    std::vector<float> toFloats() const;
    // The values in row-major order; the type must match the array's.
    template <typename T>
    std::vector<T> toVector() const
    {
        const Array values = contiguous();
        const T* first = values.data<T>();
        return std::vector<T>(first, first + size_);
    }
    // The single value of an array of size 1, as float.
    float item() const;

    // Views (no copy): the storage is shared.
    Array withLayout(Shape shape, Strides strides, std::int64_t offset) const;
    std::int64_t offset() const noexcept { return offset_; }

private:
    void checkAccess(bool typeMatches, bool writing) const;

    std::shared_ptr<detail::Storage> storage_;
    std::int64_t offset_ = 0; // elements
    Shape shape_;
    Strides strides_;
    std::int64_t size_ = 0;
    DType dtype_ = DType::float32;
};

// Row-major strides of a shape.
Strides contiguousStrides(const Shape& shape);
// Product of the dimensions; fails on a negative dimension or overflow.
std::int64_t shapeSize(const Shape& shape);

} // namespace vx::embeddings
