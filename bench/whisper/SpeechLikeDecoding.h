#pragma once

#include <string>
#include <vector>

namespace transcriber {

// Makes a random-weight whisper model cost what a trained one costs, for benchmarks. The
// executable links with --wrap=whisper_full_with_state; while steering is on, every decode runs
// whisper's real encoder and decoder, but the token taken at each step is chosen (a logits filter,
// the chosen token certain): the start timestamp, then as many text tokens as the decoded audio
// holds at the rate of the speech fed (the spoken texts' own tokens, in order, so no repetition
// check fails), then the timestamp at the audio's end, which ends the decode as a trained model
// ends it. A given share of the final decodes (those with temperature fallback) fails its first
// pass on confidence, so whisper runs the next pass with its two candidates, which succeed;
// interim decodes never fall back. Steering off (the default) leaves decodes untouched: random
// weights, the worst case. Called by the benchmark's main thread; the filter runs on the decoder
// threads of both sides.
struct SpeechLikeDecoding {
    // What the call says and the seconds it takes to say it; the rate is their whisper tokens
    // per second, unless tokensPerSecond is set.
    std::vector<std::string> spokenTexts;
    double spokenSeconds = 0;
    double tokensPerSecond = 0;
    // Share of final decodes whose first pass fails, 0 to 1, spread evenly over the finals.
    double fallbackShare = 0;
};

// Switches steering on with the given decoding (copied), or off with nullptr. Call while no
// decode runs.
void steerDecodes(const SpeechLikeDecoding* decoding);

// What steering did since it was switched on.
struct SteeredCounts {
    long decodes = 0;
    long fallbackAllowed = 0;  // decodes whisper may retry (finals not decoded late)
    long fallbacks = 0;
    long textTokens = 0;
    double tokensPerSecond = 0;
};
SteeredCounts steeredCounts();

}  // namespace transcriber
