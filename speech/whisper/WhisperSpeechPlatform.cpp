#include "speech/whisper/WhisperSpeechPlatform.h"

#include "engines/CpuBackend.h"
#include "engines/MachineMemory.h"
#include "models/ModelCatalogue.h"
#include "speech/whisper/DecodeCores.h"
#include "speech/whisper/LiveCapacity.h"
#include "speech/whisper/MachineLoad.h"
#include "speech/whisper/WhisperAnalyzer.h"
#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperLocale.h"
#include "speech/whisper/WhisperModelCache.h"
#include "speech/whisper/WhisperModelSource.h"
#include "speech/whisper/WhisperSpeechModule.h"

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
struct Recogniser {
    Recogniser(std::shared_ptr<WhisperModelSource> source, LivePolicy livePolicy)
        : models(std::move(source)),
          policy(livePolicy),
          cores(std::make_shared<DecodeCores>(
              usableCores(), policy.mostCoresPerDecode,
              [load = std::make_shared<OtherLoad>()] { return load->coresBusy(); })) {}

    std::shared_ptr<WhisperModelSource> models;
    LivePolicy policy;
    std::shared_ptr<DecodeCores> cores;
};

class WhisperInstallationRequest final : public AssetInstallationRequest {
  public:
    explicit WhisperInstallationRequest(std::shared_ptr<WhisperModelSource> models)
        : models_(std::move(models)) {}

    InstallationProgress& progress() override { return progress_; }

    void downloadAndInstall() override {
        models_->install([this](double fraction) { progress_.setFractionCompleted(fraction); });
    }

  private:
    std::shared_ptr<WhisperModelSource> models_;
    InstallationProgress progress_;
};

class WhisperSpeechPlatform final : public SpeechPlatform {
  public:
    WhisperSpeechPlatform(std::shared_ptr<WhisperModelSource> general,
                          std::shared_ptr<WhisperModelSource> dictation)
        : general_(std::move(general), generalPolicy()),
          dictation_(std::move(dictation), dictationPolicy()) {}

    bool speechTranscriberIsAvailable() override {
        const auto& backend = cpuBackend();
        if (!backend) return false;
        const MachineCapacity machine{backend->features, usableCores(), physicalMemoryBytes()};
        return generalRecogniserKeepsUp(machine, general_.models->recogniserBytes());
    }

    std::optional<Locale> speechTranscriberSupportedLocale(const Locale& equivalentTo) override {
        return whisperSupportedLocale(equivalentTo);
    }

    // Dictation runs wherever any CPU backend does.
    std::optional<Locale> dictationTranscriberSupportedLocale(const Locale& equivalentTo) override {
        if (!cpuBackend()) return std::nullopt;
        return whisperSupportedLocale(equivalentTo);
    }

    std::shared_ptr<SpeechModule> makeSpeechTranscriber(const Locale& locale,
                                                        const SpeechModuleOptions&) override {
        return std::make_shared<WhisperSpeechModule>(whisperLanguage(locale), false);
    }

    std::shared_ptr<SpeechModule> makeDictationTranscriber(const Locale& locale,
                                                           const SpeechModuleOptions&) override {
        return std::make_shared<WhisperSpeechModule>(whisperLanguage(locale), true);
    }

    AssetStatus assetStatus(const SpeechModule& module) override {
        return recogniserOf(module).models->state();
    }

    std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
        const SpeechModule& module) override {
        const auto& models = recogniserOf(module).models;
        if (models->state() == AssetStatus::installed) return nullptr;
        return std::make_unique<WhisperInstallationRequest>(models);
    }

    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechModule> module) override {
        auto whisperModule = std::dynamic_pointer_cast<WhisperSpeechModule>(std::move(module));
        if (!whisperModule) throw WhisperEngineError(WhisperEngineError::Kind::recognitionFailed);
        const Recogniser& recogniser = recogniserOf(*whisperModule);
        return std::make_unique<WhisperAnalyzer>(std::move(whisperModule), recogniser.models,
                                                 cache_, recogniser.cores,
                                                 recogniser.policy.utterances);
    }

    std::optional<AudioFormat> bestAvailableAudioFormat(const SpeechModule&) override {
        return AudioFormat{16000.0, SampleFormat::float32};
    }

  private:
    const Recogniser& recogniserOf(const SpeechModule& module) const {
        const auto* whisperModule = dynamic_cast<const WhisperSpeechModule*>(&module);
        if (whisperModule == nullptr)
            throw WhisperEngineError(WhisperEngineError::Kind::recognitionFailed);
        return whisperModule->dictation() ? dictation_ : general_;
    }

    Recogniser general_;
    Recogniser dictation_;
    std::shared_ptr<WhisperModelCache> cache_ = std::make_shared<WhisperModelCache>();
};

}  // namespace

std::shared_ptr<SpeechPlatform> makeWhisperSpeechPlatform(
    std::shared_ptr<WhisperModelSource> general, std::shared_ptr<WhisperModelSource> dictation) {
    return std::make_shared<WhisperSpeechPlatform>(std::move(general), std::move(dictation));
}

std::shared_ptr<SpeechPlatform> makeWhisperSpeechPlatform(const WhisperModelPaths& paths) {
    auto models = fixedWhisperModels(paths);
    return makeWhisperSpeechPlatform(models, models);
}

std::shared_ptr<SpeechPlatform> makeWhisperSpeechPlatform() {
    return makeWhisperSpeechPlatform(storedWhisperModels(ModelCatalogue::speechSetId),
                                     storedWhisperModels(ModelCatalogue::dictationSetId));
}

}  // namespace transcriber
