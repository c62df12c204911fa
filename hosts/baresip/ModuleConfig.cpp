#include "hosts/baresip/ModuleConfig.h"

#include <dlfcn.h>

#include <filesystem>

#include "hosts/baresip/BaresipInterface.h"

#ifndef TRANSCRIBE_TOOL_FROM_MODULE
#error "TRANSCRIBE_TOOL_FROM_MODULE names the installed transcriber-tool relative to the module"
#endif

namespace transcribe {
namespace {

// The tool of the install tree this module belongs to, found from where the module itself was
// loaded, so that one build serves every prefix (/usr from a package, /usr/local from a source
// install); empty when the module's file cannot be told.
std::string installedTool() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&installedTool), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::filesystem::path module = std::filesystem::absolute(info.dli_fname);
    return (module.parent_path() / TRANSCRIBE_TOOL_FROM_MODULE).lexically_normal().string();
}

std::string stringSetting(const struct conf* configuration, const char* key, std::string fallback) {
    char value[4096] = {};
    if (configuration != nullptr && conf_get_str(configuration, key, value, sizeof(value)) == 0 &&
        value[0] != '\0') {
        return value;
    }
    return fallback;
}

uint32_t numberSetting(const struct conf* configuration, const char* key, uint32_t fallback) {
    uint32_t value = 0;
    if (configuration != nullptr && conf_get_u32(configuration, key, &value) == 0) {
        return value;
    }
    return fallback;
}

}  // namespace

ModuleConfig ModuleConfig::read(const struct conf* configuration,
                                const std::string& baresipFolder) {
    ModuleConfig config;
    config.toolPath = stringSetting(configuration, "transcribe_tool", installedTool());
    config.directory =
        stringSetting(configuration, "transcribe_dir", baresipFolder + "/transcripts");
    config.noticeSeconds =
        numberSetting(configuration, "transcribe_notice_seconds", config.noticeSeconds);
    config.doneTimeout =
        std::chrono::seconds(numberSetting(configuration, "transcribe_done_timeout",
                                           static_cast<uint32_t>(config.doneTimeout.count())));
    // At least one second per side: a ring smaller than the writer's pace would drop always.
    const uint32_t ring =
        numberSetting(configuration, "transcribe_ring_ms", config.ringMilliseconds);
    config.ringMilliseconds = ring < 1000 ? 1000 : ring;
    return config;
}

}  // namespace transcribe
