#include "models/ModelCatalogue.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "models/ModelSourcePolicy.h"

namespace transcriber {
namespace {

std::size_t checksumLength(ChecksumAlgorithm algorithm) {
    return algorithm == ChecksumAlgorithm::sha1 ? 40 : 64;
}

bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void validateFile(const ModelFile& file) {
    if (!isAcceptedModelFileName(file.name)) {
        throw std::invalid_argument("model file name unsafe: " + file.name);
    }
    if (!isAcceptedModelUrl(file.url)) {
        throw std::invalid_argument("model URL must be https: " + file.name);
    }
    if (file.size == 0) {
        throw std::invalid_argument("model file without size: " + file.name);
    }
    if (file.checksum.size() != checksumLength(file.algorithm) || !isLowerHex(file.checksum)) {
        throw std::invalid_argument("model checksum malformed: " + file.name);
    }
}

// A stand-in names a set that stands for itself, so a choice never leads on to a third set.
void validateAlternatives(const std::vector<ModelSet>& sets) {
    for (const ModelSet& set : sets) {
        if (set.alternativeTo.empty()) {
            continue;
        }
        const auto standsFor = std::find_if(sets.begin(), sets.end(), [&](const ModelSet& other) {
            return other.id == set.alternativeTo && other.alternativeTo.empty();
        });
        if (standsFor == sets.end()) {
            throw std::invalid_argument("model set stands in for no default set: " + set.id);
        }
    }
}

void validate(const std::vector<ModelSet>& sets) {
    std::set<std::string> setIds;
    std::map<std::string, const ModelFile*> filesByName;
    for (const ModelSet& set : sets) {
        if (!isAcceptedModelFileName(set.id) || !setIds.insert(set.id).second) {
            throw std::invalid_argument("model set id empty, unsafe or repeated: " + set.id);
        }
        if (set.files.empty()) {
            throw std::invalid_argument("model set without files: " + set.id);
        }
        std::set<ModelRole> roles;
        for (const ModelFile& file : set.files) {
            validateFile(file);
            if (!roles.insert(file.role).second) {
                throw std::invalid_argument("two files of one role in set: " + set.id);
            }
            // All files share one folder: one name must always mean the same bytes, whichever
            // set lists it.
            const auto [known, added] = filesByName.emplace(file.name, &file);
            if (!added && !(*known->second == file)) {
                throw std::invalid_argument("model file name repeated with other pins: " +
                                            file.name);
            }
        }
    }
}

// Hugging Face URLs pin the repository revision, so a file replaced upstream never breaks new
// installs. Sources of every pin: docs/models.md.
constexpr std::string_view whisperModels =
    "https://huggingface.co/ggerganov/whisper.cpp/resolve/"
    "5359861c739e955e79d9a303bcbc70fb988958b1/";

// A recogniser FUTO fine-tuned for cut encoder windows (whisper-acft). FUTO publishes them
// only at this address, which names no revision; the size and SHA-256 pin the bytes
// (docs/models.md).
ModelFile futoFineTunedRecogniser(const std::string& name, std::uint64_t size,
                                  const std::string& sha256, double liveCpuPerAudioSecond) {
    ModelFile file{name,   "https://voiceinput.futo.org/VoiceInput/" + name,
                   size,   ChecksumAlgorithm::sha256,
                   sha256, ModelRole::recogniser};
    file.trainedForCutWindows = true;
    file.liveCpuPerAudioSecond = liveCpuPerAudioSecond;
    return file;
}

// whisper-acft small, 8-bit: the default recogniser.
ModelFile whisperModel() {
    return futoFineTunedRecogniser(
        "small_acft_q8_0.bin", 264'464'624,
        "15ef255465a6dc582ecf1ec651a4618c7ee2c18c05570bbe46493d248d465ac4", 0.620);
}

ModelFile voiceActivityModel() {
    return {"ggml-silero-v6.2.0.bin",
            "https://huggingface.co/ggml-org/whisper-vad/resolve/"
            "9ffd54a1e1ee413ddf265af9913beaf518d1639b/ggml-silero-v6.2.0.bin",
            885'098,
            ChecksumAlgorithm::sha256,
            "2aa269b785eeb53a82983a20501ddf7c1d9c48e33ab63a41391ac6c9f7fb6987",
            ModelRole::voiceActivity};
}

ModelSet speechSet() {
    return {std::string(ModelCatalogue::speechSetId),
            "Spracherkennung (Whisper small für kurze Fenster, Sprachaktivitätserkennung)",
            {whisperModel(), voiceActivityModel()}};
}

// whisper large-v3-turbo, 5-bit: far more accurate, but its encoder needs about seven times the
// work of small's over the whole window; for machines with many cores (at least 11 by its
// measured cost).
ModelSet largeSpeechSet() {
    ModelFile recogniser{"ggml-large-v3-turbo-q5_0.bin",
                         std::string(whisperModels) + "ggml-large-v3-turbo-q5_0.bin",
                         574'041'195,
                         ChecksumAlgorithm::sha256,
                         "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2",
                         ModelRole::recogniser};
    recogniser.liveCpuPerAudioSecond = 7.205;
    return {"speech-large-v3-turbo",
            "Spracherkennung (Whisper large-v3-turbo, für Rechner mit vielen Kernen)",
            {recogniser, voiceActivityModel()},
            std::string(ModelCatalogue::speechSetId)};
}

// whisper-acft base, 8-bit: the dictation recogniser for machines where the general one cannot
// keep up live; fast without AVX2.
ModelFile dictationModel() {
    return futoFineTunedRecogniser(
        "base_acft_q8_0.bin", 81'768'602,
        "e44f352c9aa2c3609dece20c733c4ad4a75c28cd9ab07d005383df55fa96efc4", 0.254);
}

ModelSet dictationSet() {
    return {std::string(ModelCatalogue::dictationSetId),
            "Diktiererkennung (Whisper base, Sprachaktivitätserkennung)",
            {dictationModel(), voiceActivityModel()}};
}

// Qwen3-4B-Instruct-2507 at 4 bits (Unsloth's quantization): the llama engine's choice for German
// summaries (docs/language-model.md).
ModelSet summarySet() {
    return {std::string(ModelCatalogue::summarySetId),
            "Zusammenfassung (Sprachmodell Qwen3-4B-Instruct-2507)",
            {{"Qwen3-4B-Instruct-2507-Q4_K_M.gguf",
              "https://huggingface.co/unsloth/Qwen3-4B-Instruct-2507-GGUF/resolve/"
              "a06e946bb6b655725eafa393f4a9745d460374c9/"
              "Qwen3-4B-Instruct-2507-Q4_K_M.gguf",
              2'497'281'120, ChecksumAlgorithm::sha256,
              "3605803b982cb64aead44f6c1b2ae36e3acdb41d8e46c8a94c6533bc4c67e597",
              ModelRole::languageModel}}};
}

}  // namespace

ModelCatalogue::ModelCatalogue(std::vector<ModelSet> sets) : sets_(std::move(sets)) {
    validate(sets_);
    validateAlternatives(sets_);
}

ModelCatalogue ModelCatalogue::standard() {
    return ModelCatalogue({speechSet(), largeSpeechSet(), dictationSet(), summarySet()});
}

const ModelSet* ModelCatalogue::find(std::string_view id) const {
    const auto found =
        std::find_if(sets_.begin(), sets_.end(), [&](const ModelSet& set) { return set.id == id; });
    return found == sets_.end() ? nullptr : &*found;
}

}  // namespace transcriber
