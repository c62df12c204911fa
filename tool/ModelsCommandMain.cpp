// transcriber-models: the companion command on the tool's model store, with the speech engine's
// live rule for the warning of `use`.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "models/AssetStore.h"
#include "models/ModelChoice.h"
#include "models/command/ModelsCommand.h"
#include "speech/whisper/WhisperRecognisers.h"
#include "tool/StoredWhisperModels.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const transcriber::AssetStore store(transcriber::AssetStore::defaultLocations());
    const transcriber::ModelChoice choice(transcriber::ModelChoice::defaultDirectory());
    const transcriber::LiveCheck keepsUpLive = [](const transcriber::ModelSet& set) {
        return std::optional<bool>(
            transcriber::generalRecogniserRunsHere(transcriber::storedRecogniserDemand(set)));
    };
    return transcriber::runModelsCommand(arguments, store, choice, keepsUpLive, std::cout,
                                         std::cerr, ::isatty(STDERR_FILENO) == 1);
}
