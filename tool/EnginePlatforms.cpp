// Engines of the production transcriber-tool: whisper.cpp for speech, llama.cpp for summaries,
// with the models of the user's model store.
#include "speech/whisper/WhisperRecognisers.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "tool/EngineAborts.h"
#include "tool/InstalledLanguageModel.h"
#include "tool/Platforms.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {

Platforms makePlatforms() {
    endOnEngineAbort();
    const bool worksAhead = workAheadWanted();
    return Platforms{makeWhisperRecognisers(),
                     installedLanguageModel(AssetStore(AssetStore::defaultLocations()),
                                            [worksAhead](const std::filesystem::path& modelFile) {
                                                return makeLlamaSummaryEngine(modelFile,
                                                                              worksAhead);
                                            })};
}

}  // namespace transcriber
