#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "models/AssetStore.h"
#include "models/ModelChoice.h"
#include "models/command/ModelsCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const transcriber::AssetStore store(transcriber::AssetStore::defaultLocations());
    const transcriber::ModelChoice choice(transcriber::ModelChoice::defaultDirectory());
    return transcriber::runModelsCommand(arguments, store, choice, std::cout, std::cerr,
                                         ::isatty(STDERR_FILENO) == 1);
}
