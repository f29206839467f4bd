#include "embeddings/array/Layers.h"

#include "embeddings/array/Ops.h"
#include "embeddings/array/Quantization.h"

#include <map>

namespace vx::embeddings::nn {
namespace {

std::string joined(const std::string& prefix, const std::string& key)
{
    return prefix.empty() ? key : prefix + "." + key;
}

// "a, b and 3 more": names in messages, without flooding them.
std::string listOf(const std::vector<std::string>& names)
{
    constexpr std::size_t shown = 8;
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i)
        text += (i > 0 ? ", " : "") + names[i];
    if (names.size() > shown)
        text += " and " + std::to_string(names.size() - shown) + " more";
    return text;
}

} // namespace

// Module -----------------------------------------------------------------------------------------

void Module::registerParameter(std::string name, Array& slot)
{
    parameters_.push_back(Parameter{std::move(name), &slot, nullptr});
}

void Module::registerParameter(std::string name, std::optional<Array>& slot)
{
    parameters_.push_back(Parameter{std::move(name), nullptr, &slot});
}

void Module::collect(const std::string& prefix, std::vector<std::pair<std::string, Array*>>& out)
{
    for (Parameter& parameter : parameters_) {
        Array* array =
            parameter.array ? parameter.array : (parameter.optional->has_value() ? &**parameter.optional : nullptr);
        if (array)
            out.emplace_back(joined(prefix, parameter.name), array);
    }
    for (Child& child : children_)
        if (Module* module = child.get())
            module->collect(joined(prefix, child.key), out);
}

std::vector<std::pair<std::string, Array*>> Module::parameters()
{
    std::vector<std::pair<std::string, Array*>> result;
    collect({}, result);
    return result;
}

std::vector<std::pair<std::string, const Array*>> Module::parameters() const
{
    std::vector<std::pair<std::string, Array*>> found;
    const_cast<Module*>(this)->collect({}, found);
    return {found.begin(), found.end()};
}

void Module::forEachModule(const std::function<void(const std::string& path, Module& module)>& visit)
{
    const std::function<void(const std::string&, Module&)> walk = [&](const std::string& path, Module& module) {
        visit(path, module);
        for (Child& child : module.children_)
            if (Module* next = child.get())
                walk(joined(path, child.key), *next);
    };
    walk({}, *this);
}

std::vector<std::pair<std::string, Module*>> Module::leafModules()
{
    std::vector<std::pair<std::string, Module*>> leaves;
    forEachModule([&](const std::string& path, Module& module) {
        bool hasChild = false;
        for (Child& child : module.children_)
            hasChild = hasChild || child.get() != nullptr;
        if (!hasChild)
            leaves.emplace_back(path, &module);
    });
    return leaves;
}

// Layers -----------------------------------------------------------------------------------------

Linear::Linear(NoParameters, std::int64_t inputDims, std::int64_t outputDims)
    : inputDims_(inputDims)
    , outputDims_(outputDims)
{
    if (inputDims < 0 || outputDims < 0)
        throw ArrayError("A linear layer cannot have a negative width");
}

Linear::Linear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias) : Linear(NoParameters{}, inputDims, outputDims)
{
    weight = Array::placeholder({outputDims, inputDims}, DType::float32);
    registerParameter("weight", weight);
    if (hasBias)
        bias = Array::placeholder({outputDims}, DType::float32);
    registerParameter("bias", bias);
}

Array Linear::operator()(const Array& x) const
{
    return linear(x, weight, bias);
}

QuantizedLinear::QuantizedLinear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias, int groupSize, int bits)
    : Linear(NoParameters{}, inputDims, outputDims)
    , groupSize(groupSize)
    , bits(bits)
{
    checkQuantization(groupSize, bits);
    if (inputDims % groupSize != 0)
        throw ArrayError("A linear layer of " + std::to_string(inputDims) + " inputs cannot be quantised in groups of "
                         + std::to_string(groupSize));
    weight = Array::placeholder({outputDims, inputDims * bits / 32}, DType::uint32);
    scales = Array::placeholder({outputDims, inputDims / groupSize}, DType::float32);
    biases = Array::placeholder({outputDims, inputDims / groupSize}, DType::float32);
    if (hasBias)
        bias = Array::placeholder({outputDims}, DType::float32);
    registerParameter("weight", weight);
    registerParameter("scales", scales);
    registerParameter("biases", biases);
    registerParameter("bias", bias);
}

std::unique_ptr<QuantizedLinear> QuantizedLinear::from(const Linear& linear, int groupSize, int bits)
{
    auto layer =
        std::make_unique<QuantizedLinear>(linear.inputDims(), linear.outputDims(), linear.bias.has_value(), groupSize, bits);
    if (linear.weight.hasValue()) {
        QuantizedMatrix quantized = quantize(linear.weight, groupSize, bits);
        layer->weight = std::move(quantized.weight);
        layer->scales = std::move(quantized.scales);
        layer->biases = std::move(quantized.biases);
    }
    if (linear.bias)
        layer->bias = linear.bias;
    return layer;
}

Array QuantizedLinear::operator()(const Array& x) const
{
    return quantizedMatmul(x, weight, scales, biases, groupSize, bits, bias);
}

std::vector<Array> applyLinears(const Array& x, const std::vector<const Linear*>& layers)
{
    std::vector<QuantizedOperand> operands;
    for (const Linear* layer : layers) {
        const auto* quantized = dynamic_cast<const QuantizedLinear*>(layer);
        if (!quantized)
            break;
        operands.push_back({quantized->weight, quantized->scales, quantized->biases, quantized->groupSize, quantized->bits,
                            quantized->bias ? &*quantized->bias : nullptr});
    }
    if (operands.size() == layers.size())
        return quantizedMatmuls(x, operands);
    std::vector<Array> results;
    for (const Linear* layer : layers)
        results.push_back((*layer)(x));
    return results;
}

Array gatedLinears(const Array& x, const Linear& gate, const Linear& up)
{
    const auto* quantizedGate = dynamic_cast<const QuantizedLinear*>(&gate);
    const auto* quantizedUp = dynamic_cast<const QuantizedLinear*>(&up);
    if (!quantizedGate || !quantizedUp) {
        const std::vector<Array> projected = applyLinears(x, {&gate, &up});
        return silu(projected[0]) * projected[1];
    }
    const auto operand = [](const QuantizedLinear& layer) {
        return QuantizedOperand{layer.weight,    layer.scales, layer.biases,
                                layer.groupSize, layer.bits,   layer.bias ? &*layer.bias : nullptr};
    };
    return quantizedGatedMatmul(x, operand(*quantizedGate), operand(*quantizedUp));
}

Embedding::Embedding(NoParameters, std::int64_t count, std::int64_t dims) : count_(count), dims_(dims)
{
    if (count < 0 || dims < 0)
        throw ArrayError("An embedding table cannot have a negative size");
}

Embedding::Embedding(std::int64_t count, std::int64_t dims) : Embedding(NoParameters{}, count, dims)
{
    weight = Array::placeholder({count, dims}, DType::float32);
    registerParameter("weight", weight);
}

Array Embedding::operator()(const Array& ids) const
{
    return take(weight, ids);
}

QuantizedEmbedding::QuantizedEmbedding(std::int64_t count, std::int64_t dims, int groupSize, int bits)
    : Embedding(NoParameters{}, count, dims)
    , groupSize(groupSize)
    , bits(bits)
{
    checkQuantization(groupSize, bits);
    if (dims % groupSize != 0)
        throw ArrayError("An embedding of " + std::to_string(dims) + " values cannot be quantised in groups of "
                         + std::to_string(groupSize));
    weight = Array::placeholder({count, dims * bits / 32}, DType::uint32);
    scales = Array::placeholder({count, dims / groupSize}, DType::float32);
    biases = Array::placeholder({count, dims / groupSize}, DType::float32);
    registerParameter("weight", weight);
    registerParameter("scales", scales);
    registerParameter("biases", biases);
}

std::unique_ptr<QuantizedEmbedding> QuantizedEmbedding::from(const Embedding& embedding, int groupSize, int bits)
{
    auto layer = std::make_unique<QuantizedEmbedding>(embedding.count(), embedding.dims(), groupSize, bits);
    if (embedding.weight.hasValue()) {
        QuantizedMatrix quantized = quantize(embedding.weight, groupSize, bits);
        layer->weight = std::move(quantized.weight);
        layer->scales = std::move(quantized.scales);
        layer->biases = std::move(quantized.biases);
    }
    return layer;
}

Array QuantizedEmbedding::operator()(const Array& ids) const
{
    return quantizedTake(weight, scales, biases, ids, groupSize, bits);
}

LayerNorm::LayerNorm(std::int64_t dims, float eps, bool affine) : eps(eps)
{
    if (affine) {
        weight = Array::placeholder({dims}, DType::float32);
        bias = Array::placeholder({dims}, DType::float32);
    }
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}

Array LayerNorm::operator()(const Array& x) const
{
    return layerNorm(x, weight, bias, eps);
}

RMSNorm::RMSNorm(std::int64_t dims, float eps) : weight(Array::placeholder({dims}, DType::float32)), eps(eps)
{
    registerParameter("weight", weight);
}

Array RMSNorm::operator()(const Array& x) const
{
    return rmsNorm(x, weight, eps);
}

Array RoPE::operator()(const Array& x, std::int64_t offset) const
{
    return rope(x, dims, traditional, base, scale, offset);
}

Array RoPE::operator()(const Array& x, const RMSNorm& norm, std::int64_t offset) const
{
    return rmsNormRope(x, norm.weight, norm.eps, dims, traditional, base, scale, offset);
}

// Whole-model operations -------------------------------------------------------------------------

void quantize(Module& root, int groupSize, int bits,
              const std::function<bool(const std::string& path, const Module& layer)>& shouldQuantize)
{
    checkQuantization(groupSize, bits);
    const std::function<void(const std::string&, Module&)> walk = [&](const std::string& path, Module& module) {
        for (Module::Child& child : module.children_) {
            Module* current = child.get();
            if (!current)
                continue;
            const std::string childPath = joined(path, child.key);
            std::unique_ptr<Module> replacement;
            const bool wanted = !shouldQuantize || shouldQuantize(childPath, *current);
            if (wanted && !dynamic_cast<QuantizedLinear*>(current) && !dynamic_cast<QuantizedEmbedding*>(current)) {
                if (const auto* linear = dynamic_cast<const Linear*>(current))
                    replacement = QuantizedLinear::from(*linear, groupSize, bits);
                else if (const auto* embedding = dynamic_cast<const Embedding*>(current))
                    replacement = QuantizedEmbedding::from(*embedding, groupSize, bits);
            }
            if (replacement) {
                if (!child.replace(replacement))
                    throw ArrayError("The layer " + childPath + " cannot hold a quantised layer");
                continue;
            }
            walk(childPath, *current);
        }
    };
    walk({}, root);
}

void update(Module& root, const ArrayMap& weights)
{
    std::map<std::string, Array*> slots;
    for (const auto& [name, slot] : root.parameters())
        slots.emplace(name, slot);

    std::vector<std::string> unknown;
    for (const auto& [name, value] : weights)
        if (!slots.count(name))
            unknown.push_back(name);
    if (!unknown.empty())
        throw UpdateError(QString::fromStdString("Weights that name no parameter of the model: " + listOf(unknown)));

    for (const auto& [name, value] : weights) {
        const Array& slot = *slots.at(name);
        if (value.shape() != slot.shape())
            throw UpdateError(QString::fromStdString("The weight " + name + " has shape " + describeShape(value.shape())
                                                     + ", but the model expects " + describeShape(slot.shape())));
        const bool packed = slot.dtype() == DType::uint32;
        if (packed ? value.dtype() != DType::uint32 : !isFloating(value.dtype()))
            throw UpdateError(QString::fromStdString("The weight " + name + " holds " + dtypeName(value.dtype())
                                                     + " values, but the model expects "
                                                     + (packed ? "packed uint32 codes" : "floating-point values")));
        if (!value.hasValue())
            throw UpdateError(QString::fromStdString("The weight " + name + " has no value"));
    }

    std::vector<std::string> missing;
    for (const auto& [name, slot] : slots)
        if (!weights.count(name))
            missing.push_back(name);
    if (!missing.empty())
        throw UpdateError(QString::fromStdString("Parameters of the model without a weight: " + listOf(missing)));

    for (const auto& [name, value] : weights)
        *slots.at(name) = value;
}

void evaluate(Module& root)
{
    for (const auto& [name, slot] : root.parameters()) {
        if (!slot->hasValue())
            continue;
        if (isFloating(slot->dtype()) && slot->dtype() != DType::float32)
            *slot = slot->astype(DType::float32);
        else if (!slot->ownsStorage() || !slot->isContiguous())
            *slot = slot->copy();
    }
}

} // namespace vx::embeddings::nn
