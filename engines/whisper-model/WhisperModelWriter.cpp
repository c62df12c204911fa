#include "engines/whisper-model/WhisperModelWriter.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engines/whisper-model/MelFilters.h"

namespace transcriber {
namespace {

// Header fields in file order.
struct WhisperHeader {
    std::int32_t vocabulary, audioContext, audioState, audioHeads, audioLayers;
    std::int32_t textContext, textState, textHeads, textLayers, mels, fileType;
};

enum class Fill { random, ones, zeros };

struct TensorSpec {
    std::string name;
    std::vector<std::int64_t> dims;  // innermost first, as ggml orders them
    ggml_type type;
    Fill fill;
};

struct VocabularySource {
    WhisperHeader header;
    std::int32_t melBands, fftBins;
    std::vector<float> melFilters;
    std::int32_t tokenCount;       // tokens listed in the file, fewer than the header's vocabulary
    std::vector<char> tokenBytes;  // the listed tokens as stored
};

template <typename T>
void get(std::ifstream& in, T& value) {
    in.read(reinterpret_cast<char*>(&value), sizeof value);
}

template <typename T>
void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

VocabularySource readVocabularySource(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    std::uint32_t magic = 0;
    VocabularySource source{};
    get(in, magic);
    get(in, source.header);
    get(in, source.melBands);
    get(in, source.fftBins);
    if (!in || magic != GGML_FILE_MAGIC || source.melBands <= 0 || source.melBands > 1024 ||
        source.fftBins <= 0 || source.fftBins > 1024) {
        throw std::runtime_error(path.string() + " is no whisper model file");
    }
    source.melFilters.resize(static_cast<std::size_t>(source.melBands * source.fftBins));
    in.read(reinterpret_cast<char*>(source.melFilters.data()),
            static_cast<std::streamsize>(source.melFilters.size() * sizeof(float)));
    get(in, source.tokenCount);
    if (!in || source.tokenCount <= 0) {
        throw std::runtime_error(path.string() + " is no whisper model file");
    }
    source.tokenBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return source;
}

// The source's filters when the band counts agree, else whisper's filterbank computed anew.
std::vector<float> melFiltersFor(const VocabularySource& source, int bands) {
    if (bands == source.melBands) {
        return source.melFilters;
    }
    if (source.fftBins != whisperFftBins) {
        throw std::runtime_error("the vocabulary source's mel filters are not whisper's");
    }
    return whisperMelFilters(bands);
}

std::vector<TensorSpec> tensorsOf(const WhisperHeader& h, ggml_type weights) {
    // Convolutions stay in a float type even in quantized models, as whisper.cpp expects.
    const ggml_type conv = weights == GGML_TYPE_F32 ? GGML_TYPE_F32 : GGML_TYPE_F16;
    const auto f32 = GGML_TYPE_F32;
    std::vector<TensorSpec> t;
    const std::int64_t as = h.audioState, ts = h.textState;
    t.push_back({"encoder.positional_embedding", {as, h.audioContext}, f32, Fill::random});
    t.push_back({"encoder.conv1.weight", {3, h.mels, as}, conv, Fill::random});
    t.push_back({"encoder.conv1.bias", {1, as}, f32, Fill::zeros});
    t.push_back({"encoder.conv2.weight", {3, as, as}, conv, Fill::random});
    t.push_back({"encoder.conv2.bias", {1, as}, f32, Fill::zeros});
    t.push_back({"encoder.ln_post.weight", {as}, f32, Fill::ones});
    t.push_back({"encoder.ln_post.bias", {as}, f32, Fill::zeros});
    t.push_back({"decoder.positional_embedding", {ts, h.textContext}, f32, Fill::random});
    t.push_back({"decoder.token_embedding.weight", {ts, h.vocabulary}, weights, Fill::random});
    t.push_back({"decoder.ln.weight", {ts}, f32, Fill::ones});
    t.push_back({"decoder.ln.bias", {ts}, f32, Fill::zeros});

    const auto block = [&](const std::string& prefix, std::int64_t n, bool cross) {
        const auto attention = [&](const std::string& a) {
            t.push_back({prefix + a + "_ln.weight", {n}, f32, Fill::ones});
            t.push_back({prefix + a + "_ln.bias", {n}, f32, Fill::zeros});
            t.push_back({prefix + a + ".query.weight", {n, n}, weights, Fill::random});
            t.push_back({prefix + a + ".query.bias", {n}, f32, Fill::zeros});
            t.push_back({prefix + a + ".key.weight", {n, n}, weights, Fill::random});
            t.push_back({prefix + a + ".value.weight", {n, n}, weights, Fill::random});
            t.push_back({prefix + a + ".value.bias", {n}, f32, Fill::zeros});
            t.push_back({prefix + a + ".out.weight", {n, n}, weights, Fill::random});
            t.push_back({prefix + a + ".out.bias", {n}, f32, Fill::zeros});
        };
        attention("attn");
        if (cross) {
            attention("cross_attn");
        }
        t.push_back({prefix + "mlp_ln.weight", {n}, f32, Fill::ones});
        t.push_back({prefix + "mlp_ln.bias", {n}, f32, Fill::zeros});
        t.push_back({prefix + "mlp.0.weight", {n, 4 * n}, weights, Fill::random});
        t.push_back({prefix + "mlp.0.bias", {4 * n}, f32, Fill::zeros});
        t.push_back({prefix + "mlp.2.weight", {4 * n, n}, weights, Fill::random});
        t.push_back({prefix + "mlp.2.bias", {n}, f32, Fill::zeros});
    };
    for (int i = 0; i < h.audioLayers; ++i) {
        block("encoder.blocks." + std::to_string(i) + ".", as, false);
    }
    for (int i = 0; i < h.textLayers; ++i) {
        block("decoder.blocks." + std::to_string(i) + ".", ts, true);
    }
    return t;
}

std::vector<char> tensorData(const TensorSpec& spec, std::mt19937& random) {
    std::int64_t count = 1;
    for (auto d : spec.dims) {
        count *= d;
    }
    std::vector<float> values(static_cast<std::size_t>(count),
                              spec.fill == Fill::ones ? 1.0f : 0.0f);
    if (spec.fill == Fill::random) {
        std::uniform_real_distribution<float> small(-0.035f, 0.035f);
        for (auto& v : values) {
            v = small(random);
        }
    }
    const std::int64_t perRow = spec.dims.front();
    const std::int64_t rows = count / perRow;
    std::vector<char> bytes(ggml_row_size(spec.type, perRow) * static_cast<std::size_t>(rows));
    ggml_quantize_chunk(spec.type, values.data(), bytes.data(), 0, rows, perRow, nullptr);
    return bytes;
}

}  // namespace

void writeRandomWhisperModel(const std::filesystem::path& vocabularySource,
                             const std::filesystem::path& output, const RandomWhisperModel& model) {
    const VocabularySource source = readVocabularySource(vocabularySource);
    const ggml_type weights = ggml_ftype_to_ggml_type(model.weightType);
    if (weights == GGML_TYPE_COUNT) {
        throw std::runtime_error("unsupported weight type");
    }
    const WhisperModelShape& s = model.shape;
    WhisperHeader header = source.header;
    header.audioState = s.audioState;
    header.audioHeads = s.audioHeads;
    header.audioLayers = s.audioLayers;
    header.textState = s.textState;
    header.textHeads = s.textHeads;
    header.textLayers = s.textLayers;
    header.fileType = model.weightType;
    // whisper.cpp names the tokens past the file's list itself (end, start, languages, tasks,
    // timestamps), their ids placed by the header's vocabulary size: a larger vocabulary needs no
    // tokens of its own.
    if (s.vocabulary < source.tokenCount) {
        throw std::runtime_error("the vocabulary source lists more tokens than the shape has");
    }
    header.vocabulary = s.vocabulary;
    header.mels = s.melBands;
    const std::vector<float> melFilters = melFiltersFor(source, s.melBands);

    // A private partial file: several test processes may generate the same model at once.
    const std::filesystem::path partial = output.string() + ".partial-" + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("cannot write " + partial.string());
        }
        put(out, static_cast<std::uint32_t>(GGML_FILE_MAGIC));
        put(out, header);
        put(out, static_cast<std::int32_t>(s.melBands));
        put(out, source.fftBins);
        out.write(reinterpret_cast<const char*>(melFilters.data()),
                  static_cast<std::streamsize>(melFilters.size() * sizeof(float)));
        put(out, source.tokenCount);
        out.write(source.tokenBytes.data(), static_cast<std::streamsize>(source.tokenBytes.size()));
        std::mt19937 random(model.seed);
        for (const TensorSpec& spec : tensorsOf(header, weights)) {
            put(out, static_cast<std::int32_t>(spec.dims.size()));
            put(out, static_cast<std::int32_t>(spec.name.size()));
            put(out, static_cast<std::int32_t>(spec.type));
            for (auto d : spec.dims) {
                put(out, static_cast<std::int32_t>(d));
            }
            out.write(spec.name.data(), static_cast<std::streamsize>(spec.name.size()));
            const std::vector<char> data = tensorData(spec, random);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, output);
}

}  // namespace transcriber
