// Platforms of the production transcriber-tool: whisper.cpp for speech, llama.cpp for summaries,
// with the models of the user's model store.
#include "speech/whisper/WhisperSpeechPlatform.h"
#include "summary/llama/LlamaLanguageModelPlatform.h"
#include "tool/EngineAborts.h"
#include "tool/InstalledLanguageModel.h"
#include "tool/Platforms.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {

Platforms makePlatforms() {
    endOnEngineAbort();
    const bool worksAhead = workAheadWanted();
    return Platforms{makeWhisperSpeechPlatform(),
                     installedLanguageModel(AssetStore(AssetStore::defaultLocations()),
                                            [worksAhead](const std::filesystem::path& modelFile) {
                                                return makeLlamaLanguageModelPlatform(modelFile,
                                                                                      worksAhead);
                                            })};
}

}  // namespace transcriber
