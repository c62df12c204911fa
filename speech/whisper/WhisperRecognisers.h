#pragma once

#include <memory>

#include "speech/platform/SpeechRecognisers.h"
#include "speech/whisper/LiveCapacity.h"
#include "speech/whisper/WhisperModelPaths.h"

namespace transcriber {

class WhisperModelSource;

// The recognisers over whisper.cpp. Both are whisper with a multilingual model and Silero voice
// activity detection: the general one with the speech set's model, running only where it keeps
// up live (speech/whisper/LiveCapacity.h); dictation with the compact model of the dictation set
// and a cheaper live policy, wherever a CPU backend loads. Streams take 16 kHz mono float audio.
// Both sides of a call share one loaded model.

// With fixed model files for both recognisers (tests, benchmarks, a model chosen by hand).
std::shared_ptr<SpeechRecognisers> makeWhisperRecognisers(const WhisperModelPaths& paths);
// Whether the general recogniser with a model of this demand keeps up live on this machine, by
// the loaded CPU backend's features, the usable cores and the memory (LiveCapacity.h); false
// where no CPU backend loads. The recognisers' runsHere(general) and transcriber-models both ask
// this. Any thread.
bool generalRecogniserRunsHere(const RecogniserDemand& demand);

// With any sources of model files.
std::shared_ptr<SpeechRecognisers> makeWhisperRecognisers(
    std::shared_ptr<WhisperModelSource> general, std::shared_ptr<WhisperModelSource> dictation);

}  // namespace transcriber
