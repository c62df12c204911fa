// Engines of the production transcriber-tool: whisper.cpp for speech, llama.cpp for summaries,
// with the models of the user's model store; or, when the operator configured one, a summary
// server.
#include <cstdlib>

#include "models/ModelChoice.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/server/ServerSummaryEngine.h"
#include "tool/EngineAborts.h"
#include "tool/InstalledLanguageModel.h"
#include "tool/Platforms.h"
#include "tool/SummaryServerSetup.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {

Platforms makePlatforms() {
    endOnEngineAbort();
    const bool worksAhead = workAheadWanted();
    if (auto server = configuredSummaryServer(SummaryServerChoice(ModelChoice::defaultDirectory()),
                                              [](const char* name) { return std::getenv(name); })) {
        return Platforms{makeWhisperRecognisers(),
                         makeServerSummaryEngine(std::move(*server), worksAhead)};
    }
    return Platforms{makeWhisperRecognisers(),
                     installedLanguageModel(AssetStore(AssetStore::defaultLocations()),
                                            [worksAhead](const std::filesystem::path& modelFile) {
                                                return makeLlamaSummaryEngine(modelFile,
                                                                              worksAhead);
                                            })};
}

}  // namespace transcriber
