// Platforms of transcriber-tool-engine-test: the production engines, but on model files named by
// the test's environment, because a generated model cannot enter the verified model store. The
// whole-call benchmark also sets TRANSCRIBER_TEST_WHOLE_WINDOW=1 (whisper's production window
// rule), TRANSCRIBER_TEST_LONGEST_TEXT and TRANSCRIBER_TEST_LONGEST_LIST (answer bounds), and
// TRANSCRIBER_WORK_AHEAD=off (as the production tool reads it).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "speech/whisper/WhisperSpeechPlatform.h"
#include "summary/llama/LlamaLanguageModelPlatform.h"
#include "tool/EngineAborts.h"
#include "tool/Platforms.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {
namespace {

// A missing variable gives an empty path: the files then count as not installed, as in production.
std::filesystem::path pathFromEnvironment(const char* name) {
    const char* const value = std::getenv(name);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

int numberFromEnvironment(const char* name, int fallback) {
    const char* const value = std::getenv(name);
    return value == nullptr ? fallback : std::stoi(value);
}

}  // namespace

Platforms makePlatforms() {
    endOnEngineAbort();
    LlamaSettings summary;
    summary.longestText =
        numberFromEnvironment("TRANSCRIBER_TEST_LONGEST_TEXT", summary.longestText);
    summary.longestList =
        numberFromEnvironment("TRANSCRIBER_TEST_LONGEST_LIST", summary.longestList);
    summary.workAhead = workAheadWanted();
    return Platforms{
        makeWhisperSpeechPlatform(
            // Decoded on the cheap live path of a model fine-tuned for cut windows, as the
            // whisper engine tests do: these tests are about the tool, not the window rule.
            WhisperModelPaths{pathFromEnvironment("TRANSCRIBER_TEST_WHISPER_MODEL"),
                              pathFromEnvironment("TRANSCRIBER_TEST_VAD_MODEL"), true}),
        // Without a language model the summary is reported unavailable.
        std::make_shared<LlamaLanguageModelPlatform>(
            pathFromEnvironment("TRANSCRIBER_TEST_LLAMA_MODEL"), summary)};
}

}  // namespace transcriber
