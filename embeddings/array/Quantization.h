#pragma once

// Affine group quantisation as the model files store it. A matrix [rows, K] is cut along K into
// groups of groupSize values; each group keeps a scale and a bias, and each value an unsigned
// code q of `bits` bits, so that w = scale * q + bias. Codes are packed into little-endian
// uint32 words along the row, the first value in the lowest bits: eight 4-bit codes or four
// 8-bit codes per word. The packed matrix is [rows, K * bits / 32] uint32; scales and biases
// are [rows, K / groupSize].

#include "embeddings/array/Array.h"

#include <optional>
#include <vector>

namespace vx::embeddings {

struct QuantizedMatrix {
    Array weight; // packed codes, uint32
    Array scales;
    Array biases;
};

// Group sizes 32, 64 and 128 and 4 or 8 bits are supported; anything else fails with ArrayError.
void checkQuantization(int groupSize, int bits);

// Quantises w [rows, K] (K a multiple of groupSize): per group, bias = the smallest value and
// scale = (largest - smallest) / (2^bits - 1) (at least 1e-7), codes rounded to nearest even.
// Scales and biases are float32.
QuantizedMatrix quantize(const Array& w, int groupSize, int bits);

// The float32 matrix [rows, K] the packed form stands for.
Array dequantize(const Array& weight, const Array& scales, const Array& biases, int groupSize, int bits);

// x [..., K] times the transpose of the quantised matrix [N, K], plus bias [N] when given:
// [..., N]. The packed weights stay packed; tiles of them are expanded to float32 just before
// each piece of the product.
Array quantizedMatmul(const Array& x, const Array& weight, const Array& scales, const Array& biases, int groupSize, int bits,
                      const std::optional<Array>& bias = std::nullopt);

// One quantised matrix of a product: packed codes, scales and biases as above, and an optional
// bias [N] added to the product.
struct QuantizedOperand {
    const Array& weight;
    const Array& scales;
    const Array& biases;
    int groupSize;
    int bits;
    const Array* bias = nullptr;
};

// x [..., K] times the transpose of each matrix: one result [..., N_i] per matrix, as
// quantizedMatmul gives them. The activations are arranged for the products once, and the
// tiles of all the products share the workers: the projections of one input run together.
std::vector<Array> quantizedMatmuls(const Array& x, const std::vector<QuantizedOperand>& matrices);

// silu(x · gateᵀ) * (x · upᵀ), each with its matrix's bias: the gated unit of a SwiGLU
// feed-forward layer, [..., N], computed tile by tile without either product held whole. Gives
// what silu(quantizedMatmul(x, gate)) * quantizedMatmul(x, up) gives.
Array quantizedGatedMatmul(const Array& x, const QuantizedOperand& gate, const QuantizedOperand& up);

// Rows of a quantised table [V, D] for integer ids of any shape: [..., D] float32. An id outside
// [0, V) fails.
Array quantizedTake(const Array& weight, const Array& scales, const Array& biases, const Array& ids, int groupSize,
                    int bits);

} // namespace vx::embeddings
