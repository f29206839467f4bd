#pragma once

// Layers with named parameters, the shape of a model that weight files fill. A module registers
// its parameters and child modules under keys; a parameter's full name joins the keys from the
// root with "." (members of a layer list are keyed by their index), as in
// "layers.0.self_attn.q_proj.weight". Linear and embedding layers can be swapped for quantised
// ones that keep their weights packed.

#include "embeddings/array/Array.h"
#include "embeddings/array/Safetensors.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::embeddings::nn {

class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    virtual ~Module() = default;

    // Every parameter of the tree by its full name, in registration order.
    std::vector<std::pair<std::string, Array*>> parameters();
    std::vector<std::pair<std::string, const Array*>> parameters() const;
    // Every module of the tree with its path ("" for this one), parents before children.
    void forEachModule(const std::function<void(const std::string& path, Module& module)>& visit);
    // The modules without child modules.
    std::vector<std::pair<std::string, Module*>> leafModules();

protected:
    // The slot must outlive the module (a member of it).
    void registerParameter(std::string name, Array& slot);
    void registerParameter(std::string name, std::optional<Array>& slot);
    // A null slot is skipped. The module held there may later be replaced by a subclass of T.
    template <typename T>
    void registerModule(std::string key, std::unique_ptr<T>& slot)
    {
        static_assert(std::is_base_of_v<Module, T>);
        children_.push_back(Child{std::move(key), [&slot]() -> Module* { return slot.get(); },
                                  [&slot](std::unique_ptr<Module>& replacement) {
                                      auto* typed = dynamic_cast<T*>(replacement.get());
                                      if (!typed)
                                          return false;
                                      replacement.release();
                                      slot.reset(typed);
                                      return true;
                                  }});
    }
    // Members keyed "key.0", "key.1", ...; the list must not change size afterwards.
    template <typename T>
    void registerModules(const std::string& key, std::vector<std::unique_ptr<T>>& slots)
    {
        for (std::unique_ptr<T>& slot : slots)
            registerModule(key + "." + std::to_string(&slot - slots.data()), slot);
    }

private:
    friend void quantize(Module&, int, int, const std::function<bool(const std::string&, const Module&)>&);

    struct Child {
        std::string key;
        std::function<Module*()> get;
        std::function<bool(std::unique_ptr<Module>&)> replace;
    };
    struct Parameter {
        std::string name;
        Array* array;
        std::optional<Array>* optional;
    };
    void collect(const std::string& prefix, std::vector<std::pair<std::string, Array*>>& out);

    std::vector<Parameter> parameters_;
    std::vector<Child> children_;
};

// x times the transposed weight [outputs, inputs], plus the bias when it has one.
class Linear : public Module {
public:
    Linear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias = true);
    virtual Array operator()(const Array& x) const;

    std::int64_t inputDims() const { return inputDims_; }
    std::int64_t outputDims() const { return outputDims_; }

    Array weight;
    std::optional<Array> bias;

protected:
    struct NoParameters {};
    Linear(NoParameters, std::int64_t inputDims, std::int64_t outputDims);

    std::int64_t inputDims_;
    std::int64_t outputDims_;
};

// A linear layer whose weight is affine-quantised ("weight" packed, "scales", "biases").
class QuantizedLinear : public Linear {
public:
    QuantizedLinear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias, int groupSize, int bits);
    // Quantises the layer's weight when it has one; otherwise the parameters wait for weights.
    static std::unique_ptr<QuantizedLinear> from(const Linear& linear, int groupSize, int bits);
    Array operator()(const Array& x) const override;

    Array scales;
    Array biases;
    const int groupSize;
    const int bits;
};

// x through several linear layers, one result per layer as each gives it. When all are quantised
// the products run together, sharing one arrangement of x and the workers (the projections of
// one input).
std::vector<Array> applyLinears(const Array& x, const std::vector<const Linear*>& layers);
// silu(gate(x)) * up(x), the gated unit of a SwiGLU feed-forward layer; with both layers
// quantised, without either product held whole.
Array gatedLinears(const Array& x, const Linear& gate, const Linear& up);

// Rows of the weight [count, dims] for integer ids.
class Embedding : public Module {
public:
    Embedding(std::int64_t count, std::int64_t dims);
    virtual Array operator()(const Array& ids) const;

    std::int64_t count() const { return count_; }
    std::int64_t dims() const { return dims_; }

    Array weight;

protected:
    struct NoParameters {};
    Embedding(NoParameters, std::int64_t count, std::int64_t dims);

    std::int64_t count_;
    std::int64_t dims_;
};

class QuantizedEmbedding : public Embedding {
public:
    QuantizedEmbedding(std::int64_t count, std::int64_t dims, int groupSize, int bits);
    static std::unique_ptr<QuantizedEmbedding> from(const Embedding& embedding, int groupSize, int bits);
    Array operator()(const Array& ids) const override;

    Array scales;
    Array biases;
    const int groupSize;
    const int bits;
};

// Layer normalisation over the last axis, with learnable weight and bias when affine.
class LayerNorm : public Module {
public:
    LayerNorm(std::int64_t dims, float eps, bool affine = true);
    Array operator()(const Array& x) const;

    std::optional<Array> weight;
    std::optional<Array> bias;
    const float eps;
};

// RMS normalisation over the last axis with a learnable weight.
class RMSNorm : public Module {
public:
    RMSNorm(std::int64_t dims, float eps);
    Array operator()(const Array& x) const;

    Array weight;
    const float eps;
};

// Rotary position embedding (no parameters); see rope() in Ops.h.
struct RoPE {
    int dims = 0;
    bool traditional = false;
    float base = 10000.0f;
    float scale = 1.0f;

    Array operator()(const Array& x, std::int64_t offset = 0) const;
    // The rotation of norm(x), in one pass.
    Array operator()(const Array& x, const RMSNorm& norm, std::int64_t offset = 0) const;
};

// Replaces every Linear and Embedding below root (not already quantised) for which
// shouldQuantize(path, layer) holds, or every one when it is empty, by its quantised form.
// Fails with ArrayError on a group size or bit count that is not supported, or a layer whose
// input width is not a multiple of the group size.
void quantize(Module& root, int groupSize, int bits,
              const std::function<bool(const std::string& path, const Module& layer)>& shouldQuantize = {});

// A set of weights that does not fit the model.
class UpdateError : public Error {
public:
    using Error::Error;
};

// Installs weights by full parameter name, all checks on: every weight must name a parameter,
// every parameter must receive a weight, shapes must be equal, and packed codes must be uint32
// and everything else floating point. Nothing is changed when a check fails.
void update(Module& root, const ArrayMap& weights);

// Makes every parameter float32 (packed codes stay uint32) in memory of its own, so the model
// no longer refers to any weight file and nothing is converted during a forward pass.
void evaluate(Module& root);

} // namespace vx::embeddings::nn
