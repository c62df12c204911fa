// Engines of transcriber-tool-server-test: the production tool's choice of a configured summary
// server (environment first, then the stored choice under $XDG_CONFIG_HOME), with the recogniser
// named by the test's environment, because a generated model cannot enter the verified model
// store. TRANSCRIBER_TEST_WHISPER_MODEL and TRANSCRIBER_TEST_VAD_MODEL name the recogniser's
// files.
#include <cstdlib>
#include <filesystem>

#include "models/ModelChoice.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/server/ServerSummaryEngine.h"
#include "tool/EngineAborts.h"
#include "tool/Platforms.h"
#include "tool/SummaryServerSetup.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {
namespace {

std::filesystem::path pathFromEnvironment(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

}  // namespace

Platforms makePlatforms() {
    endOnEngineAbort();
    const bool worksAhead = workAheadWanted();
    auto speech = makeWhisperRecognisers(
        WhisperModelPaths{pathFromEnvironment("TRANSCRIBER_TEST_WHISPER_MODEL"),
                          pathFromEnvironment("TRANSCRIBER_TEST_VAD_MODEL"), true});
    if (auto server = configuredSummaryServer(SummaryServerChoice(ModelChoice::defaultDirectory()),
                                              [](const char* name) { return std::getenv(name); })) {
        return Platforms{std::move(speech),
                         makeServerSummaryEngine(std::move(*server), worksAhead)};
    }
    // No server: the local engine without a model, so summaries are unavailable.
    return Platforms{std::move(speech), makeLlamaSummaryEngine({}, worksAhead)};
}

}  // namespace transcriber
