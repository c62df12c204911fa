#include "engines/llama-model/LlamaModelShape.h"

namespace transcriber {

std::optional<LlamaModelShape> llamaModelShape(std::string_view name) {
    if (name == "test") {
        return LlamaModelShape{64, 2, 4, 2, 16, 128, 4096};
    }
    if (name == "qwen3-4b") {
        return LlamaModelShape{2560, 36, 32, 8, 128, 9728, 40960};
    }
    return std::nullopt;
}

}  // namespace transcriber
