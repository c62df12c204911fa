/*
 * Intercepts whisper's decode call and decides which tokens it takes, while the encoder and
 * decoder still do their full work. steerDecodes sets the shared state; each intercepted decode
 * then locks it, builds a Plan from the audio length and passes the real function a logits filter
 * that follows that Plan. The mutex covers planning only, so decodes on two threads run side by
 * side. Read the counts before switching steering off, which discards them.
 */
#include "bench/whisper/SpeechLikeDecoding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "whisper.h"

// The linker's --wrap option binds this name to whisper's own function and sends callers of the
// plain name to the __wrap_ function below.
extern "C" int __real_whisper_full_with_state(whisper_context* context, whisper_state* state,
                                              whisper_full_params params, const float* samples,
                                              int count);

namespace transcriber {
namespace {

// A failing pass spreads each text step over this many equally likely tokens: a mean
// log-probability of -ln 32 = -3.5 per text token, under whisper's -1 even with the two certain
// timestamps of a one-token decode around it.
constexpr int failingChoices = 32;
// Whisper's timestamps step by 20 ms: 320 samples at 16 kHz.
constexpr int samplesPerTimestamp = 320;
// 1500 steps of 20 ms are 30 s, whisper's whole window.
constexpr int lastTimestamp = 1500;

struct Steering {
    SpeechLikeDecoding decoding;
    std::vector<whisper_token> spokenTokens;  // filled at the first decode, with its model
    double tokensPerSecond = 0;
    // Sum of the fallback shares not yet spent on a failed pass.
    double fallbackDebt = 0;
    SteeredCounts counts;
};

std::mutex mutex;
std::optional<Steering> steering;

// One decode's plan, the filter's user data.
struct Plan {
    // Borrowed from the Steering, so steering must not be switched while a decode runs.
    const std::vector<whisper_token>* tokens;
    int textTokens;
    whisper_token firstTimestamp;
    whisper_token endTimestamp;
    bool failFirstPass;
    // Counted by the filter itself, which is how it tells the first pass from a retry.
    int decoderStarts = 0;
};

void steer(whisper_context* context, whisper_state*, const whisper_token_data*, int taken,
           float* logits, void* data) {
    auto& plan = *static_cast<Plan*>(data);
    if (taken == 0) {
        ++plan.decoderStarts;  // pass 0 has one decoder, each later pass two
    }
    whisper_token next;
    if (taken == 0) {
        next = plan.firstTimestamp;
    } else if (taken <= plan.textTokens) {
        // Step 1 takes the list's first token; past the end the list starts over.
        next = (*plan.tokens)[static_cast<std::size_t>(taken - 1) % plan.tokens->size()];
    } else {
        next = plan.endTimestamp;
    }
    const bool failing =
        plan.failFirstPass && plan.decoderStarts == 1 && taken > 0 && taken <= plan.textTokens;
    const float none = -std::numeric_limits<float>::infinity();
    // With every other logit at minus infinity, the chosen token gets probability 1 after softmax.
    std::fill(logits, logits + whisper_n_vocab(context), none);
    logits[next] = 0.0f;
    if (failing) {
        // Other spoken tokens as likely as the chosen one: the pass is unsure of every word.
        for (int other = 1; other < failingChoices; ++other) {
            // Duplicates among the 32 neighbouring entries share one logit and narrow the spread:
            // 16 distinct tokens give -ln 16 = -2.8.
            logits[(
                *plan.tokens)[static_cast<std::size_t>(taken - 1 + other) % plan.tokens->size()]] =
                0.0f;
        }
    }
}

}  // namespace

void steerDecodes(const SpeechLikeDecoding* decoding) {
    std::lock_guard lock(mutex);
    if (decoding == nullptr) {
        steering.reset();
    } else {
        // Tokens, debt and counts start afresh, so the next decode tokenises with its own model.
        steering.emplace(Steering{*decoding, {}, 0, 0, {}});
    }
}

SteeredCounts steeredCounts() {
    std::lock_guard lock(mutex);
    return steering ? steering->counts : SteeredCounts{};
}

}  // namespace transcriber

using namespace transcriber;

extern "C" int __wrap_whisper_full_with_state(whisper_context* context, whisper_state* state,
                                              whisper_full_params params, const float* samples,
                                              int count) {
    std::optional<Plan> plan;
    {
        std::lock_guard lock(mutex);
        if (steering) {
            Steering& s = *steering;
            // If no text yields a token, this is tried again at the next decode and the current
            // one runs unsteered.
            if (s.spokenTokens.empty()) {
                std::size_t spokenCount = 0;
                for (const auto& text : s.decoding.spokenTexts) {
                    std::vector<whisper_token> tokens(text.size() + 16);
                    const int n = whisper_tokenize(context, (" " + text).c_str(), tokens.data(),
                                                   static_cast<int>(tokens.size()));
                    // whisper_tokenize returns a negative number when the buffer is too small;
                    // such a text adds nothing to the rate.
                    if (n <= 0) {
                        continue;
                    }
                    s.spokenTokens.insert(s.spokenTokens.end(), tokens.begin(), tokens.begin() + n);
                    spokenCount += static_cast<std::size_t>(n);
                }
                s.tokensPerSecond =
                    s.decoding.tokensPerSecond > 0 ? s.decoding.tokensPerSecond
                    : s.decoding.spokenSeconds > 0
                        ? static_cast<double>(spokenCount) / s.decoding.spokenSeconds
                        : 0;
                s.counts.tokensPerSecond = s.tokensPerSecond;
            }
            if (!s.spokenTokens.empty()) {
                const bool mayFallBack = params.temperature_inc > 0;
                bool failFirstPass = false;
                if (mayFallBack) {
                    ++s.counts.fallbackAllowed;
                    s.fallbackDebt += s.decoding.fallbackShare;
                    // A share of 0.25 reaches 1 at the fourth decode that may fall back, then at
                    // the eighth, which spaces the failures evenly.
                    if (s.fallbackDebt >= 1.0) {
                        s.fallbackDebt -= 1.0;
                        failFirstPass = true;
                        ++s.counts.fallbacks;
                    }
                }
                const double seconds = static_cast<double>(count) / 16000.0;
                // At 3 tokens per second, 2.5 s of audio gives 7.5, rounded to 8; very short audio
                // still gets one.
                int text = std::max(1, static_cast<int>(std::lround(s.tokensPerSecond * seconds)));
                // whisper takes no text token past its budget
                if (params.max_tokens > 0) {
                    // A budget of 1 leaves no text, and the end timestamp directly follows the
                    // start.
                    text = std::min(text, params.max_tokens - 1);
                }
                const whisper_token begin = whisper_token_beg(context);
                // Rounds up to a whole step: 16100 samples end at step 51, or 1.02 s.
                const int end = std::min(lastTimestamp,
                                         (count + samplesPerTimestamp - 1) / samplesPerTimestamp);
                ++s.counts.decodes;
                s.counts.textTokens += text;
                plan.emplace(Plan{&s.spokenTokens, text, begin, begin + end, failFirstPass});
            }
        }
    }
    if (plan) {
        params.logits_filter_callback = steer;
        // The plan lives in this stack frame, which outlasts the decode because the real call
        // returns only when done.
        params.logits_filter_callback_user_data = &*plan;
    }
    return __real_whisper_full_with_state(context, state, params, samples, count);
}
