#include "speech/whisper/WhisperRecognisers.h"

#include "base/MachineLoad.h"
#include "engines/CpuBackend.h"
#include "engines/MachineMemory.h"
#include "speech/whisper/DecodeCores.h"
#include "speech/whisper/LiveCapacity.h"
#include "speech/whisper/WhisperLocale.h"
#include "speech/whisper/WhisperModelCache.h"
#include "speech/whisper/WhisperModelSource.h"
#include "speech/whisper/WhisperStream.h"

namespace transcriber {
namespace {

// How each recogniser runs live. The general one decodes an open utterance after every second of
// new speech and takes up to four cores per decode (beyond that whisper's small matrices gain
// little). Dictation runs where the general one cannot keep up: an interim decode after every
// two seconds and at most two cores per decode, so that the finals of both sides keep pace.
struct LivePolicy {
    UtteranceSettings utterances;
    int mostCoresPerDecode;
};

LivePolicy generalPolicy() { return {UtteranceSettings{}, 4}; }

LivePolicy dictationPolicy() {
    UtteranceSettings utterances;
    utterances.interimEverySamples = 32000;
    return {utterances, 2};
}

// One recogniser: its model files, its live policy and the cores its decodes share, less those
// other processes keep busy. Only one recogniser runs in a call, so the two pools never compete
// for the same cores.
struct RecogniserSetup {
    RecogniserSetup(std::shared_ptr<WhisperModelSource> source, LivePolicy livePolicy)
        : models(std::move(source)),
          policy(livePolicy),
          cores(std::make_shared<DecodeCores>(
              usableCores(), policy.mostCoresPerDecode,
              [load = std::make_shared<OtherLoad>()] { return load->coresBusy(); },
              std::make_shared<const CoreClaims>(CoreClaims::folderForThisUser(),
                                                 machineProcessors()))) {}

    std::shared_ptr<WhisperModelSource> models;
    LivePolicy policy;
    std::shared_ptr<DecodeCores> cores;
};

class WhisperRecognisers final : public SpeechRecognisers {
  public:
    WhisperRecognisers(std::shared_ptr<WhisperModelSource> general,
                       std::shared_ptr<WhisperModelSource> dictation)
        : general_(std::move(general), generalPolicy()),
          dictation_(std::move(dictation), dictationPolicy()) {}

    // Dictation runs wherever any CPU backend does.
    bool runsHere(Recogniser recogniser) override {
        const auto& backend = cpuBackend();
        if (!backend) {
            return false;
        }
        if (recogniser == Recogniser::dictation) {
            return true;
        }
        return generalRecogniserRunsHere(general_.models->recogniserDemand());
    }

    std::optional<Locale> supportedLocale(Recogniser, const Locale& equivalentTo) override {
        return whisperSupportedLocale(equivalentTo);
    }

    AssetStatus assetStatus(Recogniser recogniser) override {
        return of(recogniser).models->state();
    }

    void installAssets(Recogniser recogniser) override {
        const auto& models = of(recogniser).models;
        if (models->state() != AssetStatus::installed) {
            models->install();
        }
    }

    std::unique_ptr<RecognitionStream> openStream(Recogniser recogniser,
                                                  const Locale& locale) override {
        const RecogniserSetup& chosen = of(recogniser);
        return std::make_unique<WhisperStream>(whisperLanguage(locale), chosen.models, cache_,
                                               chosen.cores, chosen.policy.utterances);
    }

  private:
    const RecogniserSetup& of(Recogniser recogniser) const {
        return recogniser == Recogniser::dictation ? dictation_ : general_;
    }

    RecogniserSetup general_;
    RecogniserSetup dictation_;
    std::shared_ptr<WhisperModelCache> cache_ = std::make_shared<WhisperModelCache>();
};

}  // namespace

bool generalRecogniserRunsHere(const RecogniserDemand& demand) {
    const auto& backend = cpuBackend();
    return backend && generalRecogniserKeepsUp(
                          {backend->features, usableCores(), physicalMemoryBytes()}, demand);
}

std::shared_ptr<SpeechRecognisers> makeWhisperRecognisers(
    std::shared_ptr<WhisperModelSource> general, std::shared_ptr<WhisperModelSource> dictation) {
    return std::make_shared<WhisperRecognisers>(std::move(general), std::move(dictation));
}

std::shared_ptr<SpeechRecognisers> makeWhisperRecognisers(const WhisperModelPaths& paths) {
    auto models = fixedWhisperModels(paths);
    return makeWhisperRecognisers(models, models);
}

}  // namespace transcriber
