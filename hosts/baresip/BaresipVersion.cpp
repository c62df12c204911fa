#include "hosts/baresip/BaresipVersion.h"

#include <dlfcn.h>

#include <fstream>
#include <iterator>

namespace transcribe {

std::string baresipVersionIn(const std::string& bytes) {
    const std::string prefix = std::string("baresip ");
    for (size_t at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == '.')) {
            ++end;
        }
        const std::string version = bytes.substr(at + prefix.size(), end - at - prefix.size());
        if (!version.empty() && version.front() != '.' &&
            (end == bytes.size() || bytes[end] == '\0')) {
            return version;
        }
    }
    return "";
}

std::string runningBaresipVersion(const void* coreFunction) {
    Dl_info where{};
    std::string file = "/proc/self/exe";
    if (dladdr(coreFunction, &where) != 0 && where.dli_fname != nullptr &&
        where.dli_fname[0] == '/') {
        file = where.dli_fname;
    }
    std::ifstream core(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(core)),
                            std::istreambuf_iterator<char>());
    return baresipVersionIn(bytes);
}

}  // namespace transcribe
