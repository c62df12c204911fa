// Engines of the production transcriber-tool: whisper.cpp for speech, llama.cpp for summaries,
// with the models of the user's model store; or, when the operator configured one, a summary
// server.
#include <cstdlib>

#include "models/ModelChoice.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "summary/server/ServerSummaryEngine.h"
#include "tool/EngineAborts.h"
#include "tool/Platforms.h"
#include "tool/StoredLanguageModel.h"
#include "tool/StoredWhisperModels.h"
#include "tool/SummaryServerSetup.h"
#include "tool/WorkAheadSwitch.h"

namespace transcriber {

Platforms makePlatforms() {
    endOnEngineAbort();
    const bool worksAhead = workAheadWanted();
    if (auto server = configuredSummaryServer(SummaryServerChoice(ModelChoice::defaultDirectory()),
                                              [](const char* name) { return std::getenv(name); })) {
        return Platforms{storedWhisperRecognisers(),
                         makeServerSummaryEngine(std::move(*server), worksAhead)};
    }
    return Platforms{storedWhisperRecognisers(),
                     storedLanguageModel(AssetStore(AssetStore::defaultLocations()),
                                         [worksAhead](const std::filesystem::path& modelFile) {
                                             return makeLlamaSummaryEngine(modelFile, worksAhead);
                                         })};
}

}  // namespace transcriber
