// The module's settings, read once from baresip's config file when the module loads (main
// thread) and then only read. Every key has a default; docs/hosts/baresip.md lists them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct conf;

namespace transcribe {

struct ModuleConfig {
    std::string toolPath;        // transcribe_tool: the transcriber-tool executable
    std::string directory;       // transcribe_dir: where call files are written
    uint32_t noticeSeconds = 0;  // transcribe_notice_seconds: recording notice played from 0 s
    std::chrono::seconds doneTimeout{300};  // transcribe_done_timeout: wait for "done" after a call
    uint32_t ringMilliseconds = 10000;      // transcribe_ring_ms: audio buffered per side

    // Reads the keys from `configuration` (may be null: all defaults); `baresipFolder` is
    // baresip's configuration folder, home of the default directory.
    static ModuleConfig read(const struct conf* configuration, const std::string& baresipFolder);
};

}  // namespace transcribe
