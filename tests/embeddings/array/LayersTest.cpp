// Layers with named parameters: the names a model's tree gives, weight installation with every
// check, swapping layers for quantised ones, and making a loaded model independent of its files.

#include "ArrayTestSupport.h"

#include "embeddings/array/Layers.h"
#include "embeddings/array/Ops.h"
#include "embeddings/array/Quantization.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <set>

namespace vx::embeddings {
namespace {

// A small decoder-shaped tree: an embedding, a list of blocks, an optional layer left out.
class Block : public nn::Module {
public:
    Block()
        : qProj(std::make_unique<nn::Linear>(64, 32, false))
        , upProj(std::make_unique<nn::Linear>(64, 16, true))
        , norm(std::make_unique<nn::RMSNorm>(64, 1e-6f))
    {
        registerModule("q_proj", qProj);
        registerModule("up_proj", upProj);
        registerModule("input_layernorm", norm);
    }

    std::unique_ptr<nn::Linear> qProj;
    std::unique_ptr<nn::Linear> upProj;
    std::unique_ptr<nn::RMSNorm> norm;
};

class Tiny : public nn::Module {
public:
    explicit Tiny(int blocks)
        : embedTokens(std::make_unique<nn::Embedding>(10, 64))
        , norm(std::make_unique<nn::LayerNorm>(64, 1e-5f))
    {
        for (int i = 0; i < blocks; ++i)
            layers.push_back(std::make_unique<Block>());
        registerModule("embed_tokens", embedTokens);
        registerModules("layers", layers);
        registerModule("absent", absent);
        registerModule("norm", norm);
    }

    std::unique_ptr<nn::Embedding> embedTokens;
    std::vector<std::unique_ptr<Block>> layers;
    std::unique_ptr<nn::Linear> absent;
    std::unique_ptr<nn::LayerNorm> norm;
};

std::vector<std::string> namesOf(nn::Module& module)
{
    std::vector<std::string> names;
    for (const auto& [name, array] : module.parameters())
        names.push_back(name);
    return names;
}

// Random weights of the right shapes (float parameters only).
ArrayMap weightsFor(nn::Module& module, std::uint32_t seed)
{
    ArrayMap weights;
    for (const auto& [name, array] : module.parameters())
        weights.emplace(name, test::randomArray(array->shape(), seed++));
    return weights;
}

TEST(LayersTest, ParameterNamesJoinTheKeysFromTheRoot)
{
    Tiny model(2);
    EXPECT_EQ(namesOf(model), (std::vector<std::string>{
                                  "embed_tokens.weight",
                                  "layers.0.q_proj.weight",
                                  "layers.0.up_proj.weight",
                                  "layers.0.up_proj.bias",
                                  "layers.0.input_layernorm.weight",
                                  "layers.1.q_proj.weight",
                                  "layers.1.up_proj.weight",
                                  "layers.1.up_proj.bias",
                                  "layers.1.input_layernorm.weight",
                                  "norm.weight",
                                  "norm.bias",
                              }));
    std::vector<std::string> leaves;
    for (const auto& [path, module] : model.leafModules())
        leaves.push_back(path);
    EXPECT_EQ(leaves.front(), "embed_tokens");
    EXPECT_EQ(leaves.back(), "norm");
    EXPECT_EQ(leaves.size(), 8u);
}

TEST(LayersTest, UpdateChecksEveryWeightAndChangesNothingOnFailure)
{
    Tiny model(1);
    const ArrayMap good = weightsFor(model, 1);

    struct Case {
        const char* name;
        std::function<void(ArrayMap&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"unknown",
         [](ArrayMap& w) {
             w.emplace("lm_head.weight", Array::zeros({2, 2}));
         },
         "Weights that name no parameter of the model: lm_head.weight"},
        {"missing", [](ArrayMap& w) { w.erase("norm.bias"); }, "Parameters of the model without a weight: norm.bias"},
        {"shape",
         [](ArrayMap& w) {
             w.insert_or_assign("layers.0.q_proj.weight", Array::zeros({32, 63}));
         },
         "The weight layers.0.q_proj.weight has shape [32, 63], but the model expects [32, 64]"},
        {"type", [](ArrayMap& w) { w.insert_or_assign("norm.weight", Array::zeros({64}, DType::int32)); },
         "The weight norm.weight holds int32 values, but the model expects floating-point values"},
    };
    for (const Case& c : cases) {
        ArrayMap weights = good;
        c.change(weights);
        try {
            nn::update(model, weights);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const nn::UpdateError& error) {
            EXPECT_EQ(error.localizedDescription().toStdString(), c.message) << c.name;
        }
        EXPECT_FALSE(model.norm->weight->hasValue()) << c.name;
    }
    nn::update(model, good);
    EXPECT_EQ(model.layers[0]->qProj->weight.toFloats(), good.at("layers.0.q_proj.weight").toFloats());
}

TEST(LayersTest, QuantizeSwapsChosenLayersForPackedOnes)
{
    Tiny model(2);
    // As a loader does: quantise the layers whose ".scales" the checkpoint carries.
    const std::set<std::string> stored{"embed_tokens", "layers.1.up_proj"};
    nn::quantize(model, 32, 4, [&](const std::string& path, const nn::Module&) { return stored.count(path) > 0; });
    EXPECT_NE(dynamic_cast<nn::QuantizedEmbedding*>(model.embedTokens.get()), nullptr);
    EXPECT_NE(dynamic_cast<nn::QuantizedLinear*>(model.layers[1]->upProj.get()), nullptr);
    EXPECT_EQ(dynamic_cast<nn::QuantizedLinear*>(model.layers[0]->upProj.get()), nullptr);
    EXPECT_EQ(dynamic_cast<nn::QuantizedLinear*>(model.layers[1]->qProj.get()), nullptr);

    std::map<std::string, Shape> shapes;
    for (const auto& [name, array] : model.parameters())
        shapes.emplace(name, array->shape());
    EXPECT_EQ(shapes.at("embed_tokens.weight"), (Shape{10, 8}));
    EXPECT_EQ(shapes.at("embed_tokens.scales"), (Shape{10, 2}));
    EXPECT_EQ(shapes.at("layers.1.up_proj.weight"), (Shape{16, 8}));
    EXPECT_EQ(shapes.at("layers.1.up_proj.biases"), (Shape{16, 2}));
    EXPECT_EQ(shapes.at("layers.1.up_proj.bias"), (Shape{16}));

    // A float array where packed codes belong is refused.
    ArrayMap weights;
    for (const auto& [name, array] : model.parameters())
        weights.emplace(name, array->dtype() == DType::uint32 ? Array::zeros(array->shape(), DType::uint32)
                                                              : Array::zeros(array->shape()));
    weights.insert_or_assign("embed_tokens.weight", Array::zeros({10, 8}));
    EXPECT_THROW(nn::update(model, weights), nn::UpdateError);

    EXPECT_THROW(nn::quantize(model, 48, 4), ArrayError);
    EXPECT_THROW(nn::quantize(model, 32, 3), ArrayError);
}

TEST(LayersTest, QuantisedLayersComputeWithTheirDequantisedWeights)
{
    nn::Linear dense(128, 24, true);
    nn::Embedding table(12, 128);
    ArrayMap denseWeights{{"weight", test::randomArray({24, 128}, 5)}, {"bias", test::randomArray({24}, 6)}};
    nn::update(dense, denseWeights);
    nn::update(table, {{"weight", test::randomArray({12, 128}, 7)}});
    const auto quantizedLinear = nn::QuantizedLinear::from(dense, 64, 8);
    const auto quantizedTable = nn::QuantizedEmbedding::from(table, 32, 4);

    const Array x = test::randomArray({3, 128}, 8);
    const Array dequantized = dequantize(quantizedLinear->weight, quantizedLinear->scales, quantizedLinear->biases, 64, 8);
    const Array expected = linear(x, dequantized, dense.bias);
    // Both sum 128 products; allow 128 steps of the largest partial sum.
    EXPECT_TRUE(test::allWithin((*quantizedLinear)(x), expected, 128 * test::epsilon * 128));

    const Array ids = Array::from<std::int32_t>({11, 0, 4}, {3});
    const Array rows = (*quantizedTable)(ids);
    const Array all = dequantize(quantizedTable->weight, quantizedTable->scales, quantizedTable->biases, 32, 4);
    EXPECT_TRUE(test::identical(rows, take(all, ids)));
    // 4-bit codes of values in [-1, 1): within half a step (2/15/2) of the original.
    EXPECT_TRUE(test::allWithin(rows, take(table.weight, ids), 1.0 / 15 + 1e-6));
    EXPECT_THROW((*quantizedTable)(Array::from<std::int32_t>({12}, {1})), ArrayError);
}

TEST(LayersTest, EvaluateLeavesFloat32WeightsOfTheModelsOwn)
{
    QTemporaryDir folder;
    Tiny source(1);
    ArrayMap weights = weightsFor(source, 20);
    // Stored in half precision, as checkpoints often are.
    weights.insert_or_assign("norm.weight", weights.at("norm.weight").astype(DType::bfloat16));
    weights.insert_or_assign("embed_tokens.weight", weights.at("embed_tokens.weight").astype(DType::float16));
    const QString file = folder.filePath(QStringLiteral("model.safetensors"));
    saveSafetensors(file, weights);

    Tiny model(1);
    nn::update(model, loadSafetensors(file));
    EXPECT_EQ(model.norm->weight->dtype(), DType::bfloat16);
    EXPECT_FALSE(model.layers[0]->qProj->weight.ownsStorage());
    nn::evaluate(model);
    for (const auto& [name, array] : model.parameters()) {
        EXPECT_EQ(array->dtype(), DType::float32) << name;
        EXPECT_TRUE(array->ownsStorage()) << name;
    }
    EXPECT_EQ(model.norm->weight->toFloats(), weights.at("norm.weight").toFloats());

    // The model computes: tokens through the embedding, the block's projection and the norm.
    const Array h = (*model.embedTokens)(Array::from<std::int32_t>({1, 9, 3}, {1, 3}));
    const Array out = (*model.norm)((*model.layers[0]->norm)(h));
    EXPECT_EQ(out.shape(), (Shape{1, 3, 64}));
    EXPECT_EQ((*model.layers[0]->qProj)(h).shape(), (Shape{1, 3, 32}));
}

} // namespace
} // namespace vx::embeddings
