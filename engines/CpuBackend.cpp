#include "engines/CpuBackend.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "engines/EngineLogs.h"
#include "ggml-backend.h"

namespace transcriber {
namespace {

constexpr std::string_view modulePrefix = "libggml-cpu-";
constexpr std::string_view moduleSuffix = ".so";

// The folder of the executable file, links resolved; empty when it cannot be told.
std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

std::string variantOf(const std::filesystem::path& module) {
    const std::string name = module.filename().string();
    return name.substr(modulePrefix.size(),
                       name.size() - modulePrefix.size() - moduleSuffix.size());
}

bool isVariantModule(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    const std::string name = entry.path().filename().string();
    return entry.is_regular_file(error) &&
           name.size() > modulePrefix.size() + moduleSuffix.size() &&
           name.starts_with(modulePrefix) && name.ends_with(moduleSuffix);
}

// ggml's own measure of a variant on this processor: 0 when the processor lacks an instruction
// the variant needs, otherwise higher for more of them. The score function is compiled without
// the variant's instructions, so asking is safe on any processor.
int scoreOf(const std::filesystem::path& module) {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return 0;
    }
    using Score = int (*)();
    const auto score = reinterpret_cast<Score>(dlsym(handle, "ggml_backend_score"));
    const int result = score == nullptr ? 0 : score();
    dlclose(handle);
    return result;
}

std::optional<std::filesystem::path> bestModuleIn(const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> best;
    int bestScore = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        if (!isVariantModule(*entries)) {
            continue;
        }
        const int score = scoreOf(entries->path());
        if (score > bestScore) {
            bestScore = score;
            best = entries->path();
        }
    }
    return best;
}

std::optional<CpuBackend> load() {
    silenceEngineLogs();
    const std::filesystem::path folder = executableFolder();
    if (folder.empty()) {
        return std::nullopt;
    }
    const auto module = bestModuleIn(folder);
    if (!module) {
        return std::nullopt;
    }
    ggml_backend_reg_t backend = ggml_backend_load(module->c_str());
    if (backend == nullptr) {
        return std::nullopt;
    }
    CpuBackend loaded{variantOf(*module), {}};
    const auto features = reinterpret_cast<ggml_backend_get_features_t>(
        ggml_backend_reg_get_proc_address(backend, "ggml_backend_get_features"));
    if (features != nullptr) {
        for (const ggml_backend_feature* feature = features(backend); feature->name != nullptr;
             ++feature) {
            loaded.features.emplace_back(feature->name);
        }
    }
    return loaded;
}

}  // namespace

const std::optional<CpuBackend>& cpuBackend() {
    static const std::optional<CpuBackend> backend = load();
    return backend;
}

void* cpuBackendFunction(const char* name) {
    if (!cpuBackend()) {
        return nullptr;
    }
    // Loading registered the module under ggml's name for its CPU backend.
    ggml_backend_reg_t registry = ggml_backend_reg_by_name("CPU");
    return registry != nullptr ? ggml_backend_reg_get_proc_address(registry, name) : nullptr;
}

}  // namespace transcriber
