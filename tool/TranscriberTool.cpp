#include "tool/TranscriberTool.h"

#include <unistd.h>

#include <csignal>
#include <string_view>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "tool/CallDriver.h"
#include "tool/CommandLine.h"
#include "tool/Events.h"
#include "tool/FatalError.h"
#include "tool/HostWords.h"
#include "tool/OutputChannel.h"
#include "tool/StandardDescriptors.h"

namespace transcriber {

int TranscriberTool::main(int argc, char** argv, const std::function<Platforms()>& makePlatforms) {
    // A host that closes its end of standard output must not kill the tool with a signal: the
    // failed write is noticed and the call stopped instead.
    std::signal(SIGPIPE, SIG_IGN);
    endTerminateWithError();
    try {
        if (!occupyStandardDescriptors()) {
            endWithoutHost();
        }
        const std::vector<std::string_view> arguments(argv, argv + argc);
        const CommandLine commandLine = parseCommandLine(arguments);
        const Platforms platforms = makePlatforms();
        if (commandLine.capabilities) {
            capabilities(platforms);
        } else {
            run(platforms, commandLine.rate);
        }
    } catch (...) {
        endWithError(std::current_exception());
    }
    return 0;
}

void TranscriberTool::run(const Platforms& platforms, double rate) {
    CallDriver(platforms, rate).run();
}

void TranscriberTool::capabilities(const Platforms& platforms) {
    try {
        const auto transcription = SpeakerTranscriber::availability(*platforms.speech);
        const auto resolution = SpeakerTranscriber::resolve(*platforms.speech);
        emit(capabilityReport(hostWord(transcription),
                              resolution ? hostWord(resolution->recogniser) : "none",
                              hostWord(platforms.summary->checkedUnavailability())));
    } catch (...) {
        // The platforms answer with values; only a broken engine throws here.
        endWithError(std::current_exception());
    }
}

}  // namespace transcriber
