#include "summary/llama/ModelFileInfo.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "gguf.h"

namespace transcriber {

namespace {

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
using GgufPointer = std::unique_ptr<gguf_context, GgufDeleter>;

std::string text(const gguf_context* context, const std::string& key) {
    const auto id = gguf_find_key(context, key.c_str());
    if (id < 0 || gguf_get_kv_type(context, id) != GGUF_TYPE_STRING) {
        return {};
    }
    return gguf_get_val_str(context, id);
}

std::vector<std::string> texts(const gguf_context* context, const std::string& key) {
    const auto id = gguf_find_key(context, key.c_str());
    if (id < 0 || gguf_get_kv_type(context, id) != GGUF_TYPE_ARRAY ||
        gguf_get_arr_type(context, id) != GGUF_TYPE_STRING) {
        return {};
    }
    std::vector<std::string> values;
    for (std::size_t i = 0; i < gguf_get_arr_n(context, id); ++i) {
        values.emplace_back(gguf_get_arr_str(context, id, i));
    }
    return values;
}

std::uint64_t number(const gguf_context* context, const std::string& key) {
    const auto id = gguf_find_key(context, key.c_str());
    if (id < 0) {
        return 0;
    }
    switch (gguf_get_kv_type(context, id)) {
        case GGUF_TYPE_UINT32:
            return gguf_get_val_u32(context, id);
        case GGUF_TYPE_INT32:
            return static_cast<std::uint64_t>(std::max(0, gguf_get_val_i32(context, id)));
        case GGUF_TYPE_UINT64:
            return gguf_get_val_u64(context, id);
        default:
            return 0;
    }
}

// The end of the tensor data the header promises.
std::uint64_t dataEnd(const gguf_context* context) {
    std::uint64_t end = 0;
    for (std::int64_t i = 0; i < gguf_get_n_tensors(context); ++i) {
        end = std::max<std::uint64_t>(
            end, gguf_get_tensor_offset(context, i) + gguf_get_tensor_size(context, i));
    }
    return gguf_get_data_offset(context) + end;
}

}  // namespace

std::optional<ModelFileInfo> inspectModelFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    const gguf_init_params params{/*no_alloc=*/true, /*ctx=*/nullptr};
    const GgufPointer context(gguf_init_from_file(file.c_str(), params));
    if (!context || gguf_get_n_tensors(context.get()) == 0 || dataEnd(context.get()) > bytes) {
        return std::nullopt;
    }
    ModelFileInfo info;
    info.architecture = text(context.get(), "general.architecture");
    info.name = text(context.get(), "general.name");
    info.languages = texts(context.get(), "general.languages");
    info.fileBytes = bytes;
    const auto& arch = info.architecture;
    info.layers = number(context.get(), arch + ".block_count");
    info.contextLength = number(context.get(), arch + ".context_length");
    const auto heads = number(context.get(), arch + ".attention.head_count");
    auto kvHeads = number(context.get(), arch + ".attention.head_count_kv");
    if (kvHeads == 0) {
        kvHeads = heads;
    }
    const auto embedding = number(context.get(), arch + ".embedding_length");
    auto keyLength = number(context.get(), arch + ".attention.key_length");
    auto valueLength = number(context.get(), arch + ".attention.value_length");
    if (keyLength == 0 && heads > 0) {
        keyLength = embedding / heads;
    }
    if (valueLength == 0) {
        valueLength = keyLength;
    }
    info.keyValueWidth = kvHeads * (keyLength + valueLength);
    return info;
}

}  // namespace transcriber
