#include "tool/WorkAheadSwitch.h"

#include <cstdlib>
#include <string_view>

namespace transcriber {

bool workAheadWanted() {
    const char* const value = std::getenv("TRANSCRIBER_WORK_AHEAD");
    return value == nullptr || std::string_view(value) != "off";
}

}  // namespace transcriber
