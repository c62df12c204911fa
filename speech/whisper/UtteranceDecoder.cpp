#include "speech/whisper/UtteranceDecoder.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "engines/EngineMemory.h"
#include "speech/whisper/EncoderWindow.h"
#include "speech/whisper/WhisperEngineError.h"
#include "speech/whisper/WhisperModel.h"
#include "whisper.h"

namespace transcriber {
namespace {

// Text tokens one window may hold: ten per second of audio, well above fast German speech. A
// decoder stuck in a loop ends there instead of running to whisper's limit of 224.
int tokenBudgetFor(std::size_t samples) { return static_cast<int>(samples / 1600) + 16; }

// Temperature fallback with the settings of whisper.cpp's own programs (whisper-cli, the server):
// a pass fails when its last 32 tokens repeat too much (their entropy is under 2.4: a loop), when
// it never reaches a timestamp, or when its mean token log-probability is under -1 while the
// audio is not taken for silence (no-speech probability under 0.6). The next pass samples two
// candidates (the server's choice; whisper-cli takes five, too many for two shared cores) at a
// temperature 0.2 higher and keeps the better; after the pass at 1.0 the result stands. Every
// pass is bounded by the token budget, so a decode costs at most six passes.
constexpr float fallbackTemperatureStep = 0.2f;
constexpr float fallbackEntropyThreshold = 2.4f;
constexpr float fallbackLogProbabilityThreshold = -1.0f;
constexpr float noSpeechThreshold = 0.6f;
constexpr int fallbackCandidates = 2;

// The stretch fits one 30-second window; whisper re-decodes from its last timestamp when it
// stopped early, which is allowed twice more and no further.
constexpr int maxEncoderRuns = 3;

struct DecodeControl {
    const std::atomic<bool>* cancelled;
    const std::atomic<bool>* superseded;
    int encoderRunsLeft;

    bool stopped() const { return cancelled->load() || superseded->load(); }
};

bool abortWhenStopped(void* control) { return static_cast<DecodeControl*>(control)->stopped(); }

bool allowEncoderRun(whisper_context*, whisper_state*, void* control) {
    auto* c = static_cast<DecodeControl*>(control);
    return !c->stopped() && c->encoderRunsLeft-- > 0;
}

std::uint64_t paddedTo256(std::uint64_t count) { return (count + 255) / 256 * 256; }

// Address space that whisper_init_state takes at most; measured: 683 MB for whisper small with
// whisper.cpp 1.9.1. Each of its four schedulers reserves about 85 MB for 4096 graph nodes
// whatever the model; the logits are reserved for a whole text window and the decode buffer
// holds as much again; then the two 16-bit key-value caches and the convolution and encoder
// buffers over the audio window. A tenth on top for what is not counted.
std::uint64_t stateAddressSpace(whisper_context* context) {
    const auto vocabulary = static_cast<std::uint64_t>(whisper_model_n_vocab(context));
    const auto textWindow = static_cast<std::uint64_t>(whisper_model_n_text_ctx(context));
    const auto textWidth = static_cast<std::uint64_t>(whisper_model_n_text_state(context));
    const auto textLayers = static_cast<std::uint64_t>(whisper_model_n_text_layer(context));
    const auto audioWindow = static_cast<std::uint64_t>(whisper_model_n_audio_ctx(context));
    const auto audioWidth = static_cast<std::uint64_t>(whisper_model_n_audio_state(context));
    const std::uint64_t schedulers = 4 * 90'000'000ULL;
    const std::uint64_t logits = 2 * vocabulary * textWindow * sizeof(float);
    const std::uint64_t caches =
        2 * 2 * textLayers * textWidth * (paddedTo256(textWindow) + paddedTo256(audioWindow));
    const std::uint64_t audio = 8 * 2 * audioWindow * audioWidth * sizeof(float);
    const std::uint64_t counted = schedulers + logits + caches + audio;
    return counted + counted / 10;
}

// whisper.cpp reports a failed buffer as a null state, but a compute buffer it cannot get on the
// second try is used anyway (a crash), and a failed reservation of its logits throws.
whisper_state* newState(whisper_context* context) {
    if (!addressSpaceAvailable(stateAddressSpace(context))) {
        throw WhisperEngineError(WhisperEngineError::Kind::outOfMemory);
    }
    whisper_state* state = nullptr;
    try {
        state = whisper_init_state(context);
    } catch (const std::bad_alloc&) {
        throw WhisperEngineError(WhisperEngineError::Kind::outOfMemory);
    }
    if (state == nullptr) {
        throw WhisperEngineError(WhisperEngineError::Kind::outOfMemory);
    }
    return state;
}

}  // namespace

UtteranceDecoder::UtteranceDecoder(std::shared_ptr<WhisperModel> model, std::string language,
                                   bool trainedForCutWindows)
    : model_(std::move(model)),
      language_(std::move(language)),
      trainedForCutWindows_(trainedForCutWindows),
      state_(newState(model_->context())) {}

UtteranceDecoder::~UtteranceDecoder() { whisper_free_state(state_); }

std::optional<std::vector<DecodedSegment>> UtteranceDecoder::decode(
    std::span<const float> samples, Decoding decoding, int threads,
    const std::atomic<bool>& cancelled, const std::atomic<bool>& superseded) {
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.language = language_.c_str();
    params.detect_language = false;
    params.translate = false;
    params.no_context = true;
    params.single_segment = false;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.suppress_blank = true;
    params.suppress_nst = true;
    params.temperature = 0.0f;
    params.temperature_inc = decoding == Decoding::withFallback ? fallbackTemperatureStep : 0.0f;
    params.entropy_thold = fallbackEntropyThreshold;
    params.logprob_thold = fallbackLogProbabilityThreshold;
    params.no_speech_thold = noSpeechThreshold;
    params.greedy.best_of = fallbackCandidates;
    params.audio_ctx = encoderFramesFor(samples.size(), trainedForCutWindows_);
    params.max_tokens = tokenBudgetFor(samples.size());
    params.vad = false;
    DecodeControl control{&cancelled, &superseded, maxEncoderRuns};
    params.abort_callback = abortWhenStopped;
    params.abort_callback_user_data = &control;
    params.encoder_begin_callback = allowEncoderRun;
    params.encoder_begin_callback_user_data = &control;

    whisper_context* context = model_->context();
    const int status = whisper_full_with_state(context, state_, params, samples.data(),
                                               static_cast<int>(samples.size()));
    if (control.stopped()) {
        return std::nullopt;
    }
    if (status != 0) {
        throw WhisperEngineError(WhisperEngineError::Kind::recognitionFailed);
    }

    const whisper_token endOfText = whisper_token_eot(context);
    std::vector<DecodedSegment> segments;
    const int count = whisper_full_n_segments_from_state(state_);
    for (int i = 0; i < count; ++i) {
        DecodedSegment segment{
            static_cast<double>(whisper_full_get_segment_t0_from_state(state_, i)) / 100.0,
            static_cast<double>(whisper_full_get_segment_t1_from_state(state_, i)) / 100.0,
            {}};
        const int tokens = whisper_full_n_tokens_from_state(state_, i);
        for (int t = 0; t < tokens; ++t) {
            // Timestamps, language and task markers come after end-of-text in the vocabulary.
            if (whisper_full_get_token_id_from_state(state_, i, t) >= endOfText) {
                continue;
            }
            segment.bytes += whisper_full_get_token_text_from_state(context, state_, i, t);
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace transcriber
