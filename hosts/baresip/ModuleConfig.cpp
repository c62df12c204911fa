#include "hosts/baresip/ModuleConfig.h"

#include "hosts/baresip/BaresipInterface.h"

#ifndef TRANSCRIBE_DEFAULT_TOOL
#error "TRANSCRIBE_DEFAULT_TOOL names the installed transcriber-tool"
#endif

namespace transcribe {
namespace {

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
    config.toolPath = stringSetting(configuration, "transcribe_tool", TRANSCRIBE_DEFAULT_TOOL);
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
