#include "embeddings/array/Ops.h"

#include "embeddings/array/Gemm.h"
#include "embeddings/array/Parallel.h"
#include "embeddings/array/kernels/Kernels.h"

#include <cblas.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx::embeddings {
namespace {

using kernels::BinaryOp;
using kernels::UnaryOp;

// Element-wise work is split into chunks of at least this many elements.
constexpr std::int64_t elementGrain = std::int64_t(1) << 15;

int resolveAxis(int axis, int rank, const char* operation)
{
    const int resolved = axis < 0 ? axis + rank : axis;
    if (resolved < 0 || resolved >= rank)
        throw ArrayError(std::string(operation) + ": axis " + std::to_string(axis) + " is out of range for "
                         + std::to_string(rank) + " dimensions");
    return resolved;
}

Array asFloat32(const Array& x)
{
    return x.dtype() == DType::float32 ? x : x.astype(DType::float32);
}

Array contiguousFloat32(const Array& x)
{
    return x.dtype() == DType::float32 ? x.contiguous() : x.astype(DType::float32);
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return (a + b - 1) / b;
}

// Calls f(begin, end) over [0, total) in chunks on the pool when the work is large enough.
template <typename F>
void parallelRanges(std::int64_t total, std::int64_t grain, F&& f)
{
    const int threads = threadCount();
    if (threads <= 1 || total <= grain) {
        if (total > 0)
            f(std::int64_t(0), total);
        return;
    }
    const std::int64_t chunks = std::min(ceilDiv(total, grain), std::int64_t(threads) * 4);
    const std::int64_t size = ceilDiv(total, chunks);
    parallelFor(std::size_t(chunks), [&](std::size_t chunk, int) {
        const std::int64_t begin = std::int64_t(chunk) * size;
        const std::int64_t end = std::min(total, begin + size);
        if (begin < end)
            f(begin, end);
    });
}

// Rows of `width` elements, split over the pool.
template <typename F>
void parallelRows(std::int64_t rows, std::int64_t width, F&& f)
{
    const std::int64_t grain = std::max<std::int64_t>(1, elementGrain / std::max<std::int64_t>(width, 1));
    parallelRanges(rows, grain, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t row = begin; row < end; ++row)
            f(row);
    });
}

// Strides of x viewed with the broadcast shape `shape` (0 along repeated dimensions).
Strides broadcastStrides(const Array& x, const Shape& shape)
{
    const std::size_t rank = shape.size();
    const std::size_t own = x.shape().size();
    Strides strides(rank, 0);
    for (std::size_t i = 0; i < own; ++i) {
        const std::size_t target = rank - own + i;
        if (x.shape()[i] == shape[target])
            strides[target] = x.shape()[i] == 1 ? 0 : x.strides()[i];
        else if (x.shape()[i] != 1)
            throw ArrayError("Cannot broadcast shape " + describeShape(x.shape()) + " to " + describeShape(shape));
    }
    return strides;
}

// An element-wise loop over two operands and a contiguous result: outer dimensions and one inner
// run, with adjacent dimensions merged where the layouts allow.
struct BinaryLayout {
    Shape outer;
    Strides aOuter;
    Strides bOuter;
    std::int64_t inner = 1;
    std::int64_t aInner = 0;
    std::int64_t bInner = 0;

    std::int64_t rows() const
    {
        std::int64_t count = 1;
        for (const std::int64_t d : outer)
            count *= d;
        return count;
    }

    // Storage offsets of row `row` (row-major over `outer`).
    void offsets(std::int64_t row, std::int64_t& a, std::int64_t& b) const
    {
        a = 0;
        b = 0;
        for (std::size_t i = outer.size(); i-- > 0;) {
            const std::int64_t index = row % outer[i];
            row /= outer[i];
            a += index * aOuter[i];
            b += index * bOuter[i];
        }
    }
};

BinaryLayout planBinary(const Shape& shape, const Strides& a, const Strides& b)
{
    // Drop dimensions of size 1; they contribute nothing.
    Shape dims;
    Strides sa, sb;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 1)
            continue;
        dims.push_back(shape[i]);
        sa.push_back(a[i]);
        sb.push_back(b[i]);
    }
    BinaryLayout layout;
    if (dims.empty())
        return layout;
    // Merge from the innermost dimension outwards while every operand continues evenly.
    std::int64_t inner = dims.back();
    std::int64_t innerA = sa.back();
    std::int64_t innerB = sb.back();
    std::size_t i = dims.size() - 1;
    while (i > 0) {
        const std::size_t d = i - 1;
        if (sa[d] != innerA * inner || sb[d] != innerB * inner)
            break;
        // Merging keeps the inner strides: they describe one step of the merged run.
        inner *= dims[d];
        i = d;
    }
    layout.inner = inner;
    layout.aInner = innerA;
    layout.bInner = innerB;
    layout.outer.assign(dims.begin(), dims.begin() + std::ptrdiff_t(i));
    layout.aOuter.assign(sa.begin(), sa.begin() + std::ptrdiff_t(i));
    layout.bOuter.assign(sb.begin(), sb.begin() + std::ptrdiff_t(i));
    return layout;
}

Array binaryOperation(BinaryOp op, const Array& left, const Array& right)
{
    Array a = asFloat32(left);
    Array b = asFloat32(right);
    const Shape shape = broadcastShapes(a.shape(), b.shape());
    BinaryLayout layout = planBinary(shape, broadcastStrides(a, shape), broadcastStrides(b, shape));
    // The kernels step through memory by 0 or 1; other inner strides need a compact copy.
    if (layout.aInner != 0 && layout.aInner != 1) {
        a = a.contiguous();
        layout = planBinary(shape, broadcastStrides(a, shape), broadcastStrides(b, shape));
    }
    if (layout.bInner != 0 && layout.bInner != 1) {
        b = b.contiguous();
        layout = planBinary(shape, broadcastStrides(a, shape), broadcastStrides(b, shape));
    }
    Array result = Array::empty(shape);
    if (result.size() == 0)
        return result;
    const float* pa = a.data<float>();
    const float* pb = b.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    const std::int64_t rows = layout.rows();
    if (rows == 1) {
        // One long run: split it into pieces.
        parallelRanges(layout.inner, elementGrain, [&](std::int64_t begin, std::int64_t end) {
            table.binary(op, pa + begin * layout.aInner, layout.aInner, pb + begin * layout.bInner, layout.bInner,
                         out + begin, std::size_t(end - begin));
        });
        return result;
    }
    parallelRows(rows, layout.inner, [&](std::int64_t row) {
        std::int64_t oa, ob;
        layout.offsets(row, oa, ob);
        table.binary(op, pa + oa, layout.aInner, pb + ob, layout.bInner, out + row * layout.inner,
                     std::size_t(layout.inner));
    });
    return result;
}

Array unaryOperation(UnaryOp op, const Array& x)
{
    const Array input = contiguousFloat32(x);
    Array result = Array::empty(input.shape());
    const float* in = input.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelRanges(input.size(), elementGrain, [&](std::int64_t begin, std::int64_t end) {
        table.unary(op, in + begin, out + begin, std::size_t(end - begin));
    });
    return result;
}

double valueAt(const void* base, DType type, std::int64_t index)
{
    return detail::loadElement(base, type, index);
}

std::int64_t integerAt(const void* base, DType type, std::int64_t index)
{
    switch (type) {
    case DType::int32:
        return static_cast<const std::int32_t*>(base)[index];
    case DType::uint32:
        return static_cast<const std::uint32_t*>(base)[index];
    case DType::boolean:
        return static_cast<const bool*>(base)[index] ? 1 : 0;
    default:
        return std::int64_t(valueAt(base, type, index));
    }
}

// Calls f(storage index in a, storage index in b, output index) in row-major output order.
template <typename F>
void forEachPair(const Shape& shape, const Strides& sa, const Strides& sb, F&& f)
{
    const std::int64_t size = shapeSize(shape);
    std::vector<std::int64_t> index(shape.size(), 0);
    std::int64_t ia = 0, ib = 0;
    for (std::int64_t out = 0; out < size; ++out) {
        f(ia, ib, out);
        for (std::size_t axis = shape.size(); axis-- > 0;) {
            ia += sa[axis];
            ib += sb[axis];
            if (++index[axis] < shape[axis])
                break;
            ia -= sa[axis] * shape[axis];
            ib -= sb[axis] * shape[axis];
            index[axis] = 0;
        }
    }
}

// A float32 vector parameter of exactly n elements (weights and biases of norms).
Array vectorParameter(const Array& x, std::int64_t n, const char* what)
{
    if (x.size() != n || (x.ndim() != 1 && x.ndim() != 0))
        throw ArrayError(std::string(what) + " of shape " + describeShape(x.shape()) + " does not fit rows of "
                         + std::to_string(n));
    return contiguousFloat32(x);
}

struct MatrixOperand {
    Array array;
    bool transposed = false;
    std::int64_t ld = 0;
};

// The BLAS view of the last two axes of x ([rows, cols] as stored): row-major, column-major
// (a transposed view), or a compact copy.
MatrixOperand matrixOperand(const Array& x)
{
    MatrixOperand operand{x};
    const int rank = x.ndim();
    const std::int64_t rows = x.shape()[std::size_t(rank - 2)];
    const std::int64_t cols = x.shape()[std::size_t(rank - 1)];
    const std::int64_t rowStride = x.strides()[std::size_t(rank - 2)];
    const std::int64_t colStride = x.strides()[std::size_t(rank - 1)];
    if ((colStride == 1 || cols == 1) && (rowStride >= cols || rows == 1)) {
        operand.ld = rows == 1 ? std::max<std::int64_t>(cols, 1) : rowStride;
        return operand;
    }
    if ((rowStride == 1 || rows == 1) && (colStride >= rows || cols == 1)) {
        operand.transposed = true;
        operand.ld = cols == 1 ? std::max<std::int64_t>(rows, 1) : colStride;
        return operand;
    }
    operand.array = x.contiguous();
    operand.ld = std::max<std::int64_t>(cols, 1);
    return operand;
}

} // namespace

// Views ------------------------------------------------------------------------------------------

Array reshape(const Array& x, Shape shape)
{
    int inferred = -1;
    std::int64_t known = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == -1) {
            if (inferred >= 0)
                throw ArrayError("reshape: only one dimension can be inferred in " + describeShape(shape));
            inferred = int(i);
        } else if (shape[i] < 0) {
            throw ArrayError("reshape: invalid shape " + describeShape(shape));
        } else {
            known *= shape[i];
        }
    }
    if (inferred >= 0) {
        if (known == 0 || x.size() % known != 0)
            throw ArrayError("reshape: cannot reshape " + describeShape(x.shape()) + " to " + describeShape(shape));
        shape[std::size_t(inferred)] = x.size() / known;
    }
    if (shapeSize(shape) != x.size())
        throw ArrayError("reshape: cannot reshape " + describeShape(x.shape()) + " to " + describeShape(shape));
    const Array source = x.hasValue() ? x.contiguous() : x;
    Strides strides = contiguousStrides(shape);
    return source.withLayout(std::move(shape), std::move(strides), 0);
}

Array transpose(const Array& x, const std::vector<int>& axes)
{
    const int rank = x.ndim();
    if (int(axes.size()) != rank)
        throw ArrayError("transpose: " + std::to_string(axes.size()) + " axes for " + std::to_string(rank) + " dimensions");
    std::vector<bool> seen(std::size_t(rank), false);
    Shape shape(static_cast<std::size_t>(rank));
    Strides strides(static_cast<std::size_t>(rank));
    for (int i = 0; i < rank; ++i) {
        const int axis = resolveAxis(axes[std::size_t(i)], rank, "transpose");
        if (seen[std::size_t(axis)])
            throw ArrayError("transpose: axis " + std::to_string(axis) + " appears twice");
        seen[std::size_t(axis)] = true;
        shape[std::size_t(i)] = x.shape()[std::size_t(axis)];
        strides[std::size_t(i)] = x.strides()[std::size_t(axis)];
    }
    return x.withLayout(std::move(shape), std::move(strides), 0);
}

Array expandDims(const Array& x, int axis)
{
    const int rank = x.ndim();
    const int resolved = axis < 0 ? axis + rank + 1 : axis;
    if (resolved < 0 || resolved > rank)
        throw ArrayError("expandDims: axis " + std::to_string(axis) + " is out of range");
    Shape shape = x.shape();
    Strides strides = x.strides();
    shape.insert(shape.begin() + resolved, 1);
    strides.insert(strides.begin() + resolved, 0);
    return x.withLayout(std::move(shape), std::move(strides), 0);
}

Array squeeze(const Array& x, int axis)
{
    const int resolved = resolveAxis(axis, x.ndim(), "squeeze");
    if (x.shape()[std::size_t(resolved)] != 1)
        throw ArrayError("squeeze: axis " + std::to_string(axis) + " of " + describeShape(x.shape())
                         + " does not have size 1");
    Shape shape = x.shape();
    Strides strides = x.strides();
    shape.erase(shape.begin() + resolved);
    strides.erase(strides.begin() + resolved);
    return x.withLayout(std::move(shape), std::move(strides), 0);
}

Array slice(const Array& x, int axis, std::int64_t start, std::int64_t stop)
{
    const auto resolved = std::size_t(resolveAxis(axis, x.ndim(), "slice"));
    if (start < 0 || stop < start || stop > x.shape()[resolved])
        throw ArrayError("slice: [" + std::to_string(start) + ", " + std::to_string(stop) + ") is out of range for "
                         + describeShape(x.shape()));
    Shape shape = x.shape();
    shape[resolved] = stop - start;
    return x.withLayout(std::move(shape), x.strides(), start * x.strides()[resolved]);
}

Shape broadcastShapes(const Shape& a, const Shape& b)
{
    const std::size_t rank = std::max(a.size(), b.size());
    Shape shape(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const std::int64_t da = i + a.size() >= rank ? a[i + a.size() - rank] : 1;
        const std::int64_t db = i + b.size() >= rank ? b[i + b.size() - rank] : 1;
        if (da != db && da != 1 && db != 1)
            throw ArrayError("Shapes " + describeShape(a) + " and " + describeShape(b) + " cannot be broadcast");
        shape[i] = da == 1 ? db : da;
    }
    return shape;
}

Array broadcastTo(const Array& x, const Shape& shape)
{
    if (shape.size() < x.shape().size())
        throw ArrayError("Cannot broadcast shape " + describeShape(x.shape()) + " to " + describeShape(shape));
    Strides strides = broadcastStrides(x, shape);
    return x.withLayout(shape, std::move(strides), 0);
}

// Element-wise -----------------------------------------------------------------------------------

Array add(const Array& a, const Array& b)
{
    return binaryOperation(BinaryOp::add, a, b);
}

Array subtract(const Array& a, const Array& b)
{
    return binaryOperation(BinaryOp::subtract, a, b);
}

Array multiply(const Array& a, const Array& b)
{
    return binaryOperation(BinaryOp::multiply, a, b);
}

Array divide(const Array& a, const Array& b)
{
    return binaryOperation(BinaryOp::divide, a, b);
}

Array maximum(const Array& a, const Array& b)
{
    return binaryOperation(BinaryOp::maximum, a, b);
}

Array notEqual(const Array& a, const Array& b)
{
    const Shape shape = broadcastShapes(a.shape(), b.shape());
    Array result = Array::empty(shape, DType::boolean);
    if (result.size() == 0)
        return result;
    bool* out = result.mutableData<bool>();
    const void* pa = a.rawData();
    const void* pb = b.rawData();
    const bool exact = !isFloating(a.dtype()) && !isFloating(b.dtype());
    forEachPair(shape, broadcastStrides(a, shape), broadcastStrides(b, shape),
                [&](std::int64_t ia, std::int64_t ib, std::int64_t o) {
                    out[o] = exact ? integerAt(pa, a.dtype(), ia) != integerAt(pb, b.dtype(), ib)
                                   : valueAt(pa, a.dtype(), ia) != valueAt(pb, b.dtype(), ib);
                });
    return result;
}

Array silu(const Array& x)
{
    return unaryOperation(UnaryOp::silu, x);
}

Array gelu(const Array& x)
{
    return unaryOperation(UnaryOp::gelu, x);
}

Array tanh(const Array& x)
{
    return unaryOperation(UnaryOp::tanh, x);
}

// Reductions -------------------------------------------------------------------------------------

Array sum(const Array& x, int axis, bool keepDims)
{
    const auto resolved = std::size_t(resolveAxis(axis, x.ndim(), "sum"));
    Shape shape = x.shape();
    std::int64_t outer = 1, inner = 1;
    for (std::size_t i = 0; i < resolved; ++i)
        outer *= shape[i];
    for (std::size_t i = resolved + 1; i < shape.size(); ++i)
        inner *= shape[i];
    const std::int64_t count = shape[resolved];
    if (keepDims)
        shape[resolved] = 1;
    else
        shape.erase(shape.begin() + std::ptrdiff_t(resolved));

    if (!isFloating(x.dtype())) {
        const Array input = x.contiguous();
        Array result = Array::empty(shape, DType::int32);
        auto* out = result.mutableData<std::int32_t>();
        const void* in = input.rawData();
        for (std::int64_t o = 0; o < outer; ++o) {
            for (std::int64_t i = 0; i < inner; ++i) {
                std::int64_t total = 0;
                for (std::int64_t k = 0; k < count; ++k)
                    total += integerAt(in, input.dtype(), (o * count + k) * inner + i);
                out[o * inner + i] = std::int32_t(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                                           std::numeric_limits<std::int32_t>::max()));
            }
        }
        return result;
    }

    const Array input = contiguousFloat32(x);
    Array result = Array::empty(shape);
    const float* in = input.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    if (inner == 1) {
        parallelRows(outer, count, [&](std::int64_t o) { out[o] = table.sum(in + o * count, std::size_t(count)); });
        return result;
    }
    parallelRows(outer, count * inner, [&](std::int64_t o) {
        float* target = out + o * inner;
        const float* first = in + o * count * inner;
        if (count == 0) {
            std::fill(target, target + inner, 0.0f);
            return;
        }
        std::memcpy(target, first, std::size_t(inner) * sizeof(float));
        for (std::int64_t k = 1; k < count; ++k)
            table.binary(BinaryOp::add, target, 1, first + k * inner, 1, target, std::size_t(inner));
    });
    return result;
}

Array norm(const Array& x, bool keepDims)
{
    if (x.ndim() == 0)
        throw ArrayError("norm needs at least one dimension");
    const Array input = contiguousFloat32(x);
    const std::int64_t width = input.dim(-1);
    Shape shape = input.shape();
    if (keepDims)
        shape.back() = 1;
    else
        shape.pop_back();
    Array result = Array::empty(shape);
    const float* in = input.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelRows(result.size(), width, [&](std::int64_t row) {
        const float* values = in + row * width;
        out[row] = std::sqrt(table.dot(values, values, std::size_t(width)));
    });
    return result;
}

// Matrix products --------------------------------------------------------------------------------

Array matmul(const Array& left, const Array& right)
{
    if (left.ndim() < 2 || right.ndim() < 2)
        throw ArrayError("matmul needs at least two dimensions on each side, not " + describeShape(left.shape()) + " and "
                         + describeShape(right.shape()));
    const Array a = asFloat32(left);
    const Array b = asFloat32(right);
    const std::int64_t m = a.dim(-2), k = a.dim(-1), n = b.dim(-1);
    if (b.dim(-2) != k)
        throw ArrayError("matmul: shapes " + describeShape(a.shape()) + " and " + describeShape(b.shape()) + " do not fit");
    const Shape batchA(a.shape().begin(), a.shape().end() - 2);
    const Shape batchB(b.shape().begin(), b.shape().end() - 2);
    const Shape batch = broadcastShapes(batchA, batchB);
    Shape shape = batch;
    shape.push_back(m);
    shape.push_back(n);

    const MatrixOperand opA = matrixOperand(a);
    const MatrixOperand opB = matrixOperand(b);
    Shape fullA = batch, fullB = batch;
    fullA.insert(fullA.end(), {m, k});
    fullB.insert(fullB.end(), {k, n});
    const Array viewA = broadcastTo(opA.array, fullA);
    const Array viewB = broadcastTo(opB.array, fullB);

    Array result = Array::empty(shape);
    if (result.size() == 0)
        return result;
    float* out = result.mutableData<float>();
    const float* pa = viewA.data<float>();
    const float* pb = viewB.data<float>();
    const std::int64_t batches = shapeSize(batch);
    const auto offsetOf = [&](const Array& view, std::int64_t index) {
        std::int64_t offset = 0;
        for (std::size_t i = batch.size(); i-- > 0;) {
            offset += (index % batch[i]) * view.strides()[i];
            index /= batch[i];
        }
        return offset;
    };

    detail::prepareBlas();
    const std::int64_t flops = 2 * m * n * k;
    if (batches == 1) {
        detail::parallelGemm(opA.transposed, opB.transposed, m, n, k, 1.0f, pa, opA.ld, pb, opB.ld, 0.0f, out, n);
        return result;
    }
    // Many products: each tile of each product is a task.
    const int threads = threadCount();
    const std::int64_t perBatch =
        threads > 1 && flops >= (std::int64_t(1) << 22) ? std::max<std::int64_t>(1, 3 * threads / batches) : 1;
    const detail::Tiling tiling = detail::tilesFor(m, n, perBatch, 64);
    const auto run = [&](std::size_t task, int) {
        const std::int64_t index = std::int64_t(task) / tiling.count();
        const std::int64_t tile = std::int64_t(task) % tiling.count();
        const std::int64_t m0 = (tile / tiling.tilesN) * tiling.tileM;
        const std::int64_t n0 = (tile % tiling.tilesN) * tiling.tileN;
        const std::int64_t rows = std::min(tiling.tileM, m - m0);
        const std::int64_t cols = std::min(tiling.tileN, n - n0);
        if (rows <= 0 || cols <= 0)
            return;
        const float* blockA = pa + offsetOf(viewA, index) + (opA.transposed ? m0 : m0 * opA.ld);
        const float* blockB = pb + offsetOf(viewB, index) + (opB.transposed ? n0 * opB.ld : n0);
        detail::sgemm(opA.transposed, opB.transposed, rows, cols, k, 1.0f, blockA, opA.ld, blockB, opB.ld, 0.0f,
                      out + index * m * n + m0 * n + n0, n);
    };
    if (threads > 1 && batches * flops >= (std::int64_t(1) << 22))
        parallelFor(std::size_t(batches * tiling.count()), run);
    else
        for (std::size_t task = 0; task < std::size_t(batches * tiling.count()); ++task)
            run(task, 0);
    return result;
}

Array linear(const Array& x, const Array& weight, const std::optional<Array>& bias)
{
    if (x.ndim() < 1 || weight.ndim() != 2)
        throw ArrayError("linear: input " + describeShape(x.shape()) + " and weight " + describeShape(weight.shape())
                         + " do not fit");
    const std::int64_t k = x.dim(-1);
    const std::int64_t n = weight.dim(0);
    if (weight.dim(1) != k)
        throw ArrayError("linear: input " + describeShape(x.shape()) + " and weight " + describeShape(weight.shape())
                         + " do not fit");
    const Array input = contiguousFloat32(x);
    const MatrixOperand w = matrixOperand(asFloat32(weight));
    Shape shape = x.shape();
    shape.back() = n;
    Array result = Array::empty(shape);
    const std::int64_t m = k == 0 ? shapeSize(shape) / std::max<std::int64_t>(n, 1) : input.size() / k;
    if (result.size() == 0)
        return result;
    float* out = result.mutableData<float>();
    float beta = 0.0f;
    if (bias) {
        const Array b = vectorParameter(*bias, n, "linear: bias");
        const float* pb = b.data<float>();
        for (std::int64_t row = 0; row < m; ++row)
            std::memcpy(out + row * n, pb, std::size_t(n) * sizeof(float));
        beta = 1.0f;
    }
    detail::prepareBlas();
    // The weight is [N, K] as stored: the product needs its transpose.
    detail::parallelGemm(false, !w.transposed, m, n, k, 1.0f, input.data<float>(), k, w.array.data<float>(), w.ld, beta, out,
                         n);
    return result;
}

// Normalisation and softmax -----------------------------------------------------------------------

Array softmax(const Array& x)
{
    if (x.ndim() == 0)
        throw ArrayError("softmax needs at least one dimension");
    const Array input = contiguousFloat32(x);
    const std::int64_t width = input.dim(-1);
    Array result = Array::empty(input.shape());
    if (result.size() == 0)
        return result;
    const float* in = input.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelRows(input.size() / width, width,
                 [&](std::int64_t row) { table.softmax(in + row * width, out + row * width, std::size_t(width)); });
    return result;
}

Array layerNorm(const Array& x, const std::optional<Array>& weight, const std::optional<Array>& bias, float eps)
{
    if (x.ndim() == 0)
        throw ArrayError("layerNorm needs at least one dimension");
    const Array input = contiguousFloat32(x);
    const std::int64_t width = input.dim(-1);
    std::optional<Array> w, b;
    if (weight)
        w = vectorParameter(*weight, width, "layerNorm: weight");
    if (bias)
        b = vectorParameter(*bias, width, "layerNorm: bias");
    Array result = Array::empty(input.shape());
    if (result.size() == 0)
        return result;
    const float* in = input.data<float>();
    const float* pw = w ? w->data<float>() : nullptr;
    const float* pb = b ? b->data<float>() : nullptr;
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelRows(input.size() / width, width, [&](std::int64_t row) {
        table.layerNorm(in + row * width, pw, pb, eps, out + row * width, std::size_t(width));
    });
    return result;
}

Array rmsNorm(const Array& x, const Array& weight, float eps)
{
    if (x.ndim() == 0)
        throw ArrayError("rmsNorm needs at least one dimension");
    const Array input = contiguousFloat32(x);
    const std::int64_t width = input.dim(-1);
    const Array w = vectorParameter(weight, width, "rmsNorm: weight");
    Array result = Array::empty(input.shape());
    if (result.size() == 0)
        return result;
    const float* in = input.data<float>();
    const float* pw = w.data<float>();
    float* out = result.mutableData<float>();
    const auto& table = kernels::active();
    parallelRows(input.size() / width, width,
                 [&](std::int64_t row) { table.rmsNorm(in + row * width, pw, eps, out + row * width, std::size_t(width)); });
    return result;
}

// Rotary position embedding -----------------------------------------------------------------------

namespace {

// Whether x's elements fill [0, size) of its storage from its first one with no gaps, in some
// order of its axes (a view with permuted axes of a contiguous array).
bool isDensePermutation(const Array& x)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> axes; // stride, size
    for (int i = 0; i < x.ndim(); ++i)
        if (x.dim(i) > 1)
            axes.emplace_back(x.strides()[std::size_t(i)], x.dim(i));
    std::sort(axes.begin(), axes.end());
    std::int64_t expected = 1;
    for (const auto& [stride, size] : axes) {
        if (stride != expected)
            return false;
        expected *= size;
    }
    return true;
}

// Element offset of row `row` (counted over every axis but the last) under strides.
std::int64_t rowOffset(const Shape& shape, const Strides& strides, std::int64_t row)
{
    std::int64_t offset = 0;
    for (std::size_t i = shape.size() - 1; i-- > 0;) {
        offset += (row % shape[i]) * strides[i];
        row /= shape[i];
    }
    return offset;
}

// Rotary embedding of every row of x, after an RMS normalisation when normWeight is given. The
// result keeps x's order in memory when x is a dense view (the heads of a projection, viewed
// heads first), so nothing is copied on the way.
Array rotate(const Array& x, int dims, bool traditional, float base, float scale, std::int64_t offset,
             const Array* normWeight, float eps, const char* operation)
{
    if (x.ndim() < 2)
        throw ArrayError(std::string(operation) + " needs [..., positions, features], not " + describeShape(x.shape()));
    const std::int64_t width = x.dim(-1);
    const std::int64_t positions = x.dim(-2);
    if (dims <= 0 || dims % 2 != 0 || dims > width)
        throw ArrayError(std::string(operation) + ": " + std::to_string(dims) + " rotated features do not fit rows of "
                         + std::to_string(width));
    if (offset < 0)
        throw ArrayError(std::string(operation) + ": negative position offset");
    Array input = x.dtype() == DType::float32 ? x : x.astype(DType::float32);
    if (input.strides().back() != 1 && width > 1)
        input = input.contiguous();
    std::optional<Array> weight;
    if (normWeight)
        weight = vectorParameter(*normWeight, width, "rmsNormRope: weight");
    const std::int64_t half = dims / 2;

    // Angles in double precision: positions in the thousands times float frequencies would lose
    // most of the angle's fraction.
    std::vector<float> cosines(std::size_t(positions * half));
    std::vector<float> sines(cosines.size());
    for (std::int64_t i = 0; i < half; ++i) {
        const double frequency = std::pow(double(base), -2.0 * double(i) / double(dims));
        for (std::int64_t p = 0; p < positions; ++p) {
            const double angle = double(offset + p) * double(scale) * frequency;
            cosines[std::size_t(p * half + i)] = float(std::cos(angle));
            sines[std::size_t(p * half + i)] = float(std::sin(angle));
        }
    }

    const bool keepLayout = isDensePermutation(input);
    Array result = keepLayout ? Array::empty({input.size()}).withLayout(input.shape(), input.strides(), 0)
                              : Array::empty(input.shape());
    if (result.size() == 0)
        return result;
    const float* in = input.data<float>();
    float* out = const_cast<float*>(result.data<float>());
    const Strides outStrides = result.strides();
    const float* pw = weight ? weight->data<float>() : nullptr;
    const auto& table = kernels::active();
    parallelRanges(input.size() / width, std::max<std::int64_t>(1, elementGrain / width),
                   [&](std::int64_t begin, std::int64_t end) {
                       std::vector<float> normalised(pw ? std::size_t(width) : 0);
                       for (std::int64_t row = begin; row < end; ++row) {
                           const std::int64_t p = row % positions;
                           const float* source = in + rowOffset(input.shape(), input.strides(), row);
                           float* target = out + rowOffset(result.shape(), outStrides, row);
                           if (pw) {
                               table.rmsNorm(source, pw, eps, normalised.data(), std::size_t(width));
                               source = normalised.data();
                           }
                           const float* c = cosines.data() + p * half;
                           const float* s = sines.data() + p * half;
                           if (traditional)
                               table.rotatePairs(source, c, s, target, std::size_t(half));
                           else
                               table.rotateHalves(source, c, s, target, std::size_t(half));
                           if (dims < width)
                               std::memcpy(target + dims, source + dims, std::size_t(width - dims) * sizeof(float));
                       }
                   });
    return result;
}

} // namespace

Array rope(const Array& x, int dims, bool traditional, float base, float scale, std::int64_t offset)
{
    return rotate(x, dims, traditional, base, scale, offset, nullptr, 0.0f, "rope");
}

Array rmsNormRope(const Array& x, const Array& weight, float eps, int dims, bool traditional, float base, float scale,
                  std::int64_t offset)
{
    return rotate(x, dims, traditional, base, scale, offset, &weight, eps, "rmsNormRope");
}

// Embedding lookup -------------------------------------------------------------------------------

Array take(const Array& table, const Array& ids)
{
    if (table.ndim() != 2 || !isFloating(table.dtype()))
        throw ArrayError("take: the table must be a float matrix, not " + std::string(dtypeName(table.dtype())) + " "
                         + describeShape(table.shape()));
    if (ids.dtype() != DType::int32 && ids.dtype() != DType::uint32)
        throw ArrayError(std::string("take: ids must be integers, not ") + dtypeName(ids.dtype()));
    const std::int64_t rows = table.dim(0);
    const std::int64_t width = table.dim(1);
    const Array source = table.contiguous();
    const Array indices = ids.contiguous();
    Shape shape = ids.shape();
    shape.push_back(width);
    Array result = Array::empty(shape);
    if (result.size() == 0 && indices.size() == 0)
        return result;
    std::vector<std::int64_t> rowOf(std::size_t(indices.size()));
    for (std::int64_t i = 0; i < indices.size(); ++i) {
        const std::int64_t id = integerAt(indices.rawData(), indices.dtype(), i);
        if (id < 0 || id >= rows)
            throw ArrayError("take: id " + std::to_string(id) + " is outside the table's " + std::to_string(rows) + " rows");
        rowOf[std::size_t(i)] = id;
    }
    float* out = result.mutableData<float>();
    const DType type = source.dtype();
    const void* base = source.rawData();
    parallelRows(indices.size(), width, [&](std::int64_t i) {
        const std::int64_t row = rowOf[std::size_t(i)];
        float* target = out + i * width;
        if (type == DType::float32) {
            std::memcpy(target, static_cast<const float*>(base) + row * width, std::size_t(width) * sizeof(float));
            return;
        }
        const auto* bits = static_cast<const std::uint16_t*>(base) + row * width;
        for (std::int64_t j = 0; j < width; ++j)
            target[j] = type == DType::float16 ? halfToFloat(bits[j]) : bfloat16ToFloat(bits[j]);
    });
    return result;
}

// Matrix products through OpenBLAS -----------------------------------------------------------------

namespace detail {

void prepareBlas()
{
    if (openblas_get_num_threads() != 1)
        openblas_set_num_threads(1);
}

void sgemm(bool transA, bool transB, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
           std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc)
{
    if (m <= 0 || n <= 0)
        return;
    if (k == 0) {
        for (std::int64_t row = 0; row < m; ++row)
            for (std::int64_t col = 0; col < n; ++col)
                c[row * ldc + col] = beta == 0.0f ? 0.0f : beta * c[row * ldc + col];
        return;
    }
    // With one row or column the stride is never followed; BLAS still wants it at least that wide.
    if (!transA && m == 1)
        lda = std::max(lda, k);
    if (transA && k == 1)
        lda = std::max(lda, m);
    if (!transB && k == 1)
        ldb = std::max(ldb, n);
    if (transB && n == 1)
        ldb = std::max(ldb, k);
    for (const std::int64_t value : {m, n, k, lda, ldb, ldc})
        if (value > INT_MAX)
            throw ArrayError("Matrix product too large for BLAS: " + std::to_string(value));
    cblas_sgemm(CblasRowMajor, transA ? CblasTrans : CblasNoTrans, transB ? CblasTrans : CblasNoTrans, int(m), int(n),
                int(k), alpha, a, int(lda), b, int(ldb), beta, c, int(ldc));
}

Tiling tilesFor(std::int64_t m, std::int64_t n, std::int64_t target, std::int64_t minimumTileN)
{
    Tiling tiling;
    target = std::max<std::int64_t>(target, 1);
    tiling.tilesN = std::clamp<std::int64_t>(ceilDiv(n, minimumTileN), 1, target);
    tiling.tilesM = std::clamp<std::int64_t>(ceilDiv(target, tiling.tilesN), 1, std::max<std::int64_t>(1, ceilDiv(m, 32)));
    tiling.tileN = std::max<std::int64_t>(1, ceilDiv(ceilDiv(n, tiling.tilesN), 16) * 16);
    tiling.tileM = std::max<std::int64_t>(1, ceilDiv(ceilDiv(m, tiling.tilesM), 8) * 8);
    tiling.tilesN = std::max<std::int64_t>(1, ceilDiv(n, tiling.tileN));
    tiling.tilesM = std::max<std::int64_t>(1, ceilDiv(m, tiling.tileM));
    return tiling;
}

void parallelGemm(bool transA, bool transB, std::int64_t m, std::int64_t n, std::int64_t k, float alpha, const float* a,
                  std::int64_t lda, const float* b, std::int64_t ldb, float beta, float* c, std::int64_t ldc)
{
    const int threads = threadCount();
    if (threads <= 1 || 2 * m * n * k < (std::int64_t(1) << 23)) {
        sgemm(transA, transB, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
        return;
    }
    const Tiling tiling = tilesFor(m, n, std::int64_t(threads) * 3);
    parallelFor(std::size_t(tiling.count()), [&](std::size_t task, int) {
        const std::int64_t m0 = (std::int64_t(task) / tiling.tilesN) * tiling.tileM;
        const std::int64_t n0 = (std::int64_t(task) % tiling.tilesN) * tiling.tileN;
        const std::int64_t rows = std::min(tiling.tileM, m - m0);
        const std::int64_t cols = std::min(tiling.tileN, n - n0);
        if (rows <= 0 || cols <= 0)
            return;
        sgemm(transA, transB, rows, cols, k, alpha, transA ? a + m0 : a + m0 * lda, lda, transB ? b + n0 * ldb : b + n0, ldb,
              beta, c + m0 * ldc + n0, ldc);
    });
}

} // namespace detail
} // namespace vx::embeddings
