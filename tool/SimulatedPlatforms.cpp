// Engines of transcriber-tool-simulated: the deterministic simulation, scripted by the scenario
// file that the environment variable TRANSCRIBER_SCENARIO names.
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/DescribedError.h"
#include "speech/simulated/SimulatedRecognisers.h"
#include "summary/simulated/SimulatedLanguageModel.h"
#include "tool/Platforms.h"

namespace transcriber {

namespace {

constexpr const char* scenarioVariable = "TRANSCRIBER_SCENARIO";

class MissingScenario : public DescribedError {
  public:
    MissingScenario()
        : DescribedError("Die Szenariodatei der simulierten Plattform fehlt oder ist ungültig.") {}
};

nlohmann::json readScenario() {
    const char* const path = std::getenv(scenarioVariable);
    if (path == nullptr || *path == '\0') {
        throw MissingScenario();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw MissingScenario();
    }
    auto scenario = nlohmann::json::parse(file, nullptr, false);
    if (!scenario.is_object()) {
        throw MissingScenario();
    }
    return scenario;
}

nlohmann::json section(const nlohmann::json& scenario, const char* name) {
    const auto found = scenario.find(name);
    return found == scenario.end() ? nlohmann::json::object() : *found;
}

}  // namespace

Platforms makePlatforms() {
    const auto scenario = readScenario();
    // A malformed section throws its own German description, which names the fault.
    return Platforms{SimulatedRecognisers::fromScenario(section(scenario, "speech")),
                     SimulatedLanguageModel::fromScenario(section(scenario, "languageModel"))};
}

}  // namespace transcriber
