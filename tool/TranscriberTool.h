#pragma once

#include <functional>

#include "tool/Platforms.h"

namespace transcriber {

// The tool's entry point, call driver and capability report. No state of its own: everything a
// call needs lives in run() and is passed on from there.
class TranscriberTool {
  public:
    TranscriberTool() = delete;

    // Reads the command line, sets up the platforms and runs the capability report or one call.
    // Returns 0 after the report or a finished call; a fatal error ends the process with status 1
    // before this returns.
    static int main(int argc, char** argv, const std::function<Platforms()>& makePlatforms);

    // One call from start-up to its "done" line, with PCM at `rate` hertz on standard input.
    static void run(const Platforms& platforms, double rate);

    // Writes the one capability line.
    static void capabilities(const Platforms& platforms);
};

}  // namespace transcriber
