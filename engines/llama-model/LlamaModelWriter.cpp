#include "engines/llama-model/LlamaModelWriter.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>

#include "ggml.h"
#include "gguf.h"

namespace transcriber {

namespace {

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
using GgufPointer = std::unique_ptr<gguf_context, GgufDeleter>;

struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};
using GgmlPointer = std::unique_ptr<ggml_context, GgmlDeleter>;

struct TensorPlan {
    std::string name;
    std::int64_t columns;  // elements per row
    std::int64_t rows;
    ggml_type type;
    bool ones;  // norm weights start at one; everything else is random
};

// Which layers llama.cpp's Q4_K_M mix gives six bits in the value and down projections.
bool moreBits(std::int64_t layer, std::int64_t layers) {
    return layer < layers / 8 || layer >= 7 * layers / 8 || (layer - layers / 8) % 3 == 2;
}

ggml_type matrixType(LlamaWeightType type) {
    switch (type) {
        case LlamaWeightType::f32:
            return GGML_TYPE_F32;
        case LlamaWeightType::f16:
            return GGML_TYPE_F16;
        case LlamaWeightType::q8_0:
            return GGML_TYPE_Q8_0;
        case LlamaWeightType::q4_0:
            return GGML_TYPE_Q4_0;
        case LlamaWeightType::q4_k_m:
            return GGML_TYPE_Q4_K;
    }
    return GGML_TYPE_F16;
}

std::vector<TensorPlan> plan(const LlamaModelShape& shape, LlamaWeightType type,
                             std::int64_t vocabulary) {
    const auto matrix = matrixType(type);
    const bool mixed = type == LlamaWeightType::q4_k_m;
    const auto six = [&](bool more) { return mixed && more ? GGML_TYPE_Q6_K : matrix; };
    const auto query = shape.heads * shape.headWidth;
    const auto keyValue = shape.keyValueHeads * shape.headWidth;
    // Tied embeddings: the embedding doubles as the output matrix and gets the output's type.
    std::vector<TensorPlan> tensors{
        {"token_embd.weight", shape.width, vocabulary, six(true), false},
        {"output_norm.weight", shape.width, 1, GGML_TYPE_F32, true},
    };
    for (std::int64_t i = 0; i < shape.layers; ++i) {
        const auto blk = "blk." + std::to_string(i) + ".";
        const bool more = moreBits(i, shape.layers);
        tensors.push_back({blk + "attn_norm.weight", shape.width, 1, GGML_TYPE_F32, true});
        tensors.push_back({blk + "attn_q.weight", shape.width, query, matrix, false});
        tensors.push_back({blk + "attn_k.weight", shape.width, keyValue, matrix, false});
        tensors.push_back({blk + "attn_v.weight", shape.width, keyValue, six(more), false});
        tensors.push_back({blk + "attn_output.weight", query, shape.width, matrix, false});
        tensors.push_back({blk + "attn_q_norm.weight", shape.headWidth, 1, GGML_TYPE_F32, true});
        tensors.push_back({blk + "attn_k_norm.weight", shape.headWidth, 1, GGML_TYPE_F32, true});
        tensors.push_back({blk + "ffn_norm.weight", shape.width, 1, GGML_TYPE_F32, true});
        tensors.push_back({blk + "ffn_gate.weight", shape.width, shape.feedForward, matrix, false});
        tensors.push_back(
            {blk + "ffn_down.weight", shape.feedForward, shape.width, six(more), false});
        tensors.push_back({blk + "ffn_up.weight", shape.width, shape.feedForward, matrix, false});
    }
    return tensors;
}

// Keeps only the tokenizer (and general) keys of the vocabulary file.
bool copyVocabulary(gguf_context* target, const std::filesystem::path& vocabulary) {
    const gguf_init_params params{true, nullptr};
    const GgufPointer source(gguf_init_from_file(vocabulary.c_str(), params));
    if (!source) {
        return false;
    }
    gguf_set_kv(target, source.get());
    std::vector<std::string> foreign;
    for (std::int64_t i = 0; i < gguf_get_n_kv(target); ++i) {
        const std::string key = gguf_get_key(target, i);
        if (!key.starts_with("tokenizer.")) {
            foreign.push_back(key);
        }
    }
    for (const auto& key : foreign) {
        gguf_remove_key(target, key.c_str());
    }
    return gguf_find_key(target, "tokenizer.ggml.tokens") >= 0;
}

void setHeader(gguf_context* context, const LlamaModelRecipe& recipe) {
    const auto& shape = recipe.shape;
    const auto u32 = [&](const char* key, std::int64_t value) {
        gguf_set_val_u32(context, key, static_cast<std::uint32_t>(value));
    };
    gguf_set_val_str(context, "general.architecture", "qwen3");
    gguf_set_val_str(context, "general.name", "Random Qwen3");
    gguf_set_val_u32(context, "general.alignment", GGUF_DEFAULT_ALIGNMENT);
    u32("qwen3.block_count", shape.layers);
    u32("qwen3.context_length", shape.contextLength);
    u32("qwen3.embedding_length", shape.width);
    u32("qwen3.feed_forward_length", shape.feedForward);
    u32("qwen3.attention.head_count", shape.heads);
    u32("qwen3.attention.head_count_kv", shape.keyValueHeads);
    u32("qwen3.attention.key_length", shape.headWidth);
    u32("qwen3.attention.value_length", shape.headWidth);
    gguf_set_val_f32(context, "qwen3.rope.freq_base", 1000000.0F);
    gguf_set_val_f32(context, "qwen3.attention.layer_norm_rms_epsilon", 1e-6F);
    if (recipe.chatTemplate) {
        gguf_set_val_str(context, "tokenizer.chat_template", recipe.chatTemplate->c_str());
    }
    if (!recipe.languages.empty()) {
        std::vector<const char*> names;
        for (const auto& language : recipe.languages) {
            names.push_back(language.c_str());
        }
        gguf_set_arr_str(context, "general.languages", names.data(), names.size());
    }
}

// Rows of the tensor's type. Big tensors repeat a pool of random rows: the engine's speed does
// not depend on the values, and writing stays fast.
std::vector<std::uint8_t> tensorPool(const TensorPlan& tensor, std::int64_t poolRows,
                                     std::mt19937& random) {
    std::vector<float> values(static_cast<std::size_t>(poolRows * tensor.columns), 1.0F);
    if (!tensor.ones) {
        std::normal_distribution<float> normal(0.0F, 0.02F);
        std::generate(values.begin(), values.end(), [&] { return normal(random); });
    }
    std::vector<std::uint8_t> bytes(ggml_row_size(tensor.type, tensor.columns) *
                                    static_cast<std::size_t>(poolRows));
    if (tensor.type == GGML_TYPE_F32) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(values.data()), bytes.size(),
                    bytes.data());
    } else if (tensor.type == GGML_TYPE_F16) {
        ggml_fp32_to_fp16_row(values.data(), reinterpret_cast<ggml_fp16_t*>(bytes.data()),
                              static_cast<std::int64_t>(values.size()));
    } else {
        ggml_quantize_chunk(tensor.type, values.data(), bytes.data(), 0, poolRows, tensor.columns,
                            nullptr);
    }
    return bytes;
}

constexpr std::int64_t largestPool = 1024;

// The data section starts right after the (padded) metadata, at `dataOffset`.
bool writeTensors(std::ofstream& file, const gguf_context* context, std::size_t dataOffset,
                  const std::vector<TensorPlan>& tensors, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < tensors.size(); ++i) {
        const auto& tensor = tensors[i];
        const auto poolRows = std::min(tensor.rows, largestPool);
        const auto pool = tensorPool(tensor, poolRows, random);
        const auto rowBytes = ggml_row_size(tensor.type, tensor.columns);
        file.seekp(static_cast<std::streamoff>(
            dataOffset + gguf_get_tensor_offset(context, static_cast<std::int64_t>(i))));
        std::uniform_int_distribution<std::int64_t> start(0, poolRows - 1);
        const auto first = start(random);
        for (std::int64_t row = 0; row < tensor.rows; ++row) {
            const auto index = static_cast<std::size_t>((first + row) % poolRows);
            file.write(reinterpret_cast<const char*>(pool.data() + index * rowBytes),
                       static_cast<std::streamsize>(rowBytes));
        }
    }
    return static_cast<bool>(file);
}

}  // namespace

std::optional<LlamaWeightType> llamaWeightType(const std::string& name) {
    if (name == "f32") {
        return LlamaWeightType::f32;
    }
    if (name == "f16") {
        return LlamaWeightType::f16;
    }
    if (name == "q8_0") {
        return LlamaWeightType::q8_0;
    }
    if (name == "q4_0") {
        return LlamaWeightType::q4_0;
    }
    if (name == "q4_k_m") {
        return LlamaWeightType::q4_k_m;
    }
    return std::nullopt;
}

bool writeLlamaModel(const LlamaModelRecipe& recipe, const std::filesystem::path& output) {
    const GgufPointer context(gguf_init_empty());
    if (!copyVocabulary(context.get(), recipe.vocabulary)) {
        return false;
    }
    setHeader(context.get(), recipe);
    const auto vocabularySize = static_cast<std::int64_t>(
        gguf_get_arr_n(context.get(), gguf_find_key(context.get(), "tokenizer.ggml.tokens")));
    const auto tensors = plan(recipe.shape, recipe.type, vocabularySize);

    const ggml_init_params params{ggml_tensor_overhead() * (tensors.size() + 1), nullptr, true};
    const GgmlPointer shapes(ggml_init(params));
    for (const auto& tensor : tensors) {
        auto* made =
            tensor.rows == 1
                ? ggml_new_tensor_1d(shapes.get(), tensor.type, tensor.columns)
                : ggml_new_tensor_2d(shapes.get(), tensor.type, tensor.columns, tensor.rows);
        ggml_set_name(made, tensor.name.c_str());
        gguf_add_tensor(context.get(), made);
    }

    std::vector<std::uint8_t> meta(gguf_get_meta_size(context.get()));
    gguf_get_meta_data(context.get(), meta.data());
    const auto partial = std::filesystem::path(output).concat(".partial");
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(meta.data()),
                   static_cast<std::streamsize>(meta.size()));
        if (!file || !writeTensors(file, context.get(), meta.size(), tensors, recipe.seed)) {
            file.close();
            std::filesystem::remove(partial);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    return !error;
}

}  // namespace transcriber
