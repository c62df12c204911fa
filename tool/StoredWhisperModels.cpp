#include "tool/StoredWhisperModels.h"

#include "models/AssetError.h"
#include "models/AssetStore.h"
#include "models/ModelChoice.h"
#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperRecognisers.h"

namespace transcriber {
namespace {

// The set the user chose for a purpose (transcriber-models use ..., the purpose's default set
// otherwise), read once when the source is made.
class StoredWhisperModels final : public WhisperModelSource {
  public:
    explicit StoredWhisperModels(std::string_view purpose)
        : setId_(
              ModelChoice(ModelChoice::defaultDirectory()).chosenSet(store_.catalogue(), purpose)) {
    }

    AssetStatus state() const override { return store_.status(setId_); }

    RecogniserDemand recogniserDemand() const override {
        const ModelSet* set = store_.catalogue().find(setId_);
        return set == nullptr ? RecogniserDemand{} : storedRecogniserDemand(*set);
    }

    WhisperModelPaths paths() const override {
        try {
            return {
                store_.path(setId_, ModelRole::recogniser),
                store_.path(setId_, ModelRole::voiceActivity),
                store_.catalogue().find(setId_)->file(ModelRole::recogniser)->trainedForCutWindows};
        } catch (const AssetError&) {
            throw WhisperEngineError(WhisperEngineError::Kind::modelMissing);
        }
    }

    void install() const override { store_.install(setId_); }

  private:
    AssetStore store_{AssetStore::defaultLocations()};  // before setId_, which reads its catalogue
    std::string setId_;
};

}  // namespace

RecogniserDemand storedRecogniserDemand(const ModelSet& set) {
    const ModelFile* file = set.file(ModelRole::recogniser);
    return file == nullptr ? RecogniserDemand{}
                           : RecogniserDemand{file->size, file->liveCpuPerAudioSecond};
}

std::shared_ptr<WhisperModelSource> storedWhisperModels(std::string_view purpose) {
    return std::make_shared<StoredWhisperModels>(purpose);
}

std::shared_ptr<SpeechRecognisers> storedWhisperRecognisers() {
    return makeWhisperRecognisers(storedWhisperModels(ModelCatalogue::speechSetId),
                                  storedWhisperModels(ModelCatalogue::dictationSetId));
}

}  // namespace transcriber
