#include "speech/simulated/SimulatedRecognisers.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/DescribedError.h"
#include "speech/simulated/SimulatedStream.h"

namespace transcriber {

namespace {

std::string language(const std::string& identifier) {
    return identifier.substr(0, identifier.find_first_of("_-"));
}

std::string name(Recogniser recogniser) {
    return recogniser == Recogniser::general ? "general" : "dictation";
}

}  // namespace

std::shared_ptr<SimulatedRecognisers> SimulatedRecognisers::fromScenario(
    const nlohmann::json& speechSection) {
    return std::make_shared<SimulatedRecognisers>(SpeechScenario::fromJson(speechSection));
}

bool SimulatedRecognisers::runsHere(Recogniser recogniser) {
    record("runsHere(" + name(recogniser) + ")");
    std::lock_guard lock(mutex_);
    return script(recogniser).available;
}

std::optional<Locale> SimulatedRecognisers::supportedLocale(Recogniser recogniser,
                                                            const Locale& equivalentTo) {
    record("supportedLocale(" + name(recogniser) + ", " + equivalentTo.identifier + ")");
    std::lock_guard lock(mutex_);
    for (const auto& identifier : script(recogniser).locales) {
        if (language(identifier) == language(equivalentTo.identifier)) {
            return Locale{identifier};
        }
    }
    return std::nullopt;
}

AssetStatus SimulatedRecognisers::assetStatus(Recogniser recogniser) {
    record("assetStatus(" + name(recogniser) + ")");
    std::lock_guard lock(mutex_);
    return script(recogniser).assets;
}

void SimulatedRecognisers::installAssets(Recogniser recogniser) {
    record("installAssets(" + name(recogniser) + ")");
    std::lock_guard lock(mutex_);
    const SimulatedInstallationScript& installation = scenario_.installation;
    if (installation.requestError) {
        throw DescribedError(*installation.requestError);
    }
    AssetStatus& assets = script(recogniser).assets;
    if (assets == AssetStatus::installed) {
        return;
    }
    if (installation.installError) {
        throw DescribedError(*installation.installError);
    }
    assets = AssetStatus::installed;
}

std::unique_ptr<RecognitionStream> SimulatedRecognisers::openStream(Recogniser recogniser,
                                                                    const Locale& locale) {
    record("openStream(" + name(recogniser) + ", " + locale.identifier + ")");
    std::lock_guard lock(mutex_);
    const std::size_t index = sides_.size();
    SimulatedSideScript sideScript =
        index < scenario_.sides.size() ? scenario_.sides[index] : SimulatedSideScript{};
    auto side = std::make_shared<SimulatedSide>(std::move(sideScript));
    sides_.push_back(side);
    return std::make_unique<SimulatedStream>(std::move(side));
}

std::vector<std::string> SimulatedRecognisers::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

ReceivedAudio SimulatedRecognisers::receivedAudio(std::size_t index) const {
    const auto found = side(index);
    std::lock_guard lock(found->mutex);
    return found->received;
}

void SimulatedRecognisers::deliverResult(std::size_t index, const SpeechResult& result) {
    side(index)->deliver(result);
}

void SimulatedRecognisers::record(std::string call) const {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

SimulatedEngineScript& SimulatedRecognisers::script(Recogniser recogniser) {
    return recogniser == Recogniser::general ? scenario_.speechTranscriber
                                             : scenario_.dictationTranscriber;
}

std::shared_ptr<SimulatedSide> SimulatedRecognisers::side(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= sides_.size()) {
        throw std::out_of_range("no stream with this number yet");
    }
    return sides_[index];
}

}  // namespace transcriber
