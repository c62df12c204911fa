// Platforms of the production transcriber-tool: whisper.cpp for speech, llama.cpp for summaries,
// with the models of the user's model store. TRANSCRIBER_WORK_AHEAD=off turns off preparing the
// summary during the call, for measurements of what it saves.
#include <cstdlib>
#include <string_view>

#include "speech/whisper/WhisperSpeechPlatform.h"
#include "summary/llama/LlamaLanguageModelPlatform.h"
#include "tool/EngineAborts.h"
#include "tool/InstalledLanguageModel.h"
#include "tool/Platforms.h"

namespace transcriber {

Platforms makePlatforms() {
    endOnEngineAbort();
    const char* const workAhead = std::getenv("TRANSCRIBER_WORK_AHEAD");
    const bool worksAhead = workAhead == nullptr || std::string_view(workAhead) != "off";
    return Platforms{makeWhisperSpeechPlatform(),
                     installedLanguageModel(AssetStore(AssetStore::defaultLocations()),
                                            [worksAhead](const std::filesystem::path& modelFile) {
                                                return makeLlamaLanguageModelPlatform(modelFile,
                                                                                      worksAhead);
                                            })};
}

}  // namespace transcriber
