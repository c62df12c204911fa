// make-whisper-model: writes a whisper.cpp model with random weights for tests and benchmarks.
//   make-whisper-model --vocabulary VOCAB.bin --shape test|tiny|base|small|medium|large-v3-turbo
//                      [--type f32|f16|q8_0|q5_0|q5_1|q4_0] [--seed N] OUTPUT.bin
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engines/whisper-model/WhisperModelWriter.h"

namespace {

std::optional<ggml_ftype> weightType(std::string_view name) {
    static const std::map<std::string_view, ggml_ftype> types = {
        {"f32", GGML_FTYPE_ALL_F32},      {"f16", GGML_FTYPE_MOSTLY_F16},
        {"q8_0", GGML_FTYPE_MOSTLY_Q8_0}, {"q5_0", GGML_FTYPE_MOSTLY_Q5_0},
        {"q5_1", GGML_FTYPE_MOSTLY_Q5_1}, {"q4_0", GGML_FTYPE_MOSTLY_Q4_0},
    };
    const auto found = types.find(name);
    if (found == types.end()) {
        return std::nullopt;
    }
    return found->second;
}

int usage() {
    std::fputs(
        "usage: make-whisper-model --vocabulary VOCAB.bin --shape "
        "test|tiny|base|small|medium|large-v3-turbo "
        "[--type f32|f16|q8_0|q5_0|q5_1|q4_0] [--seed N] OUTPUT.bin\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string vocabulary, output, shapeName = "test", typeName = "f16";
    unsigned long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--vocabulary" && hasValue) {
            vocabulary = argv[++i];
        } else if (arg == "--shape" && hasValue) {
            shapeName = argv[++i];
        } else if (arg == "--type" && hasValue) {
            typeName = argv[++i];
        } else if (arg == "--seed" && hasValue) {
            seed = std::stoul(argv[++i]);
        } else if (!arg.starts_with("--") && output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    const auto shape = transcriber::whisperModelShape(shapeName);
    const auto type = weightType(typeName);
    if (vocabulary.empty() || output.empty() || !shape || !type) {
        return usage();
    }
    try {
        transcriber::writeRandomWhisperModel(vocabulary, output,
                                             {*shape, *type, static_cast<std::uint32_t>(seed)});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-whisper-model: %s\n", e.what());
        return 1;
    }
    return 0;
}
