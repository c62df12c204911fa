#pragma once

#include <memory>
#include <string_view>

#include "models/ModelSet.h"
#include "speech/platform/SpeechRecognisers.h"
#include "speech/whisper/WhisperModelSource.h"

namespace transcriber {

// The speech sets of the tool's model store (downloaded, verified, kept in the user's data
// directory) as sources of whisper's model files. The language model's source is beside it
// (tool/StoredLanguageModel.h).

// What a set's recogniser asks of a machine, from the catalogue's pins (empty without one).
RecogniserDemand storedRecogniserDemand(const ModelSet& set);

// The set the user chose for a purpose, the speech or the dictation set (transcriber-models use
// ..., the purpose's default set otherwise), read once when the source is made.
std::shared_ptr<WhisperModelSource> storedWhisperModels(std::string_view purpose);

// Whisper's recognisers on the user's chosen speech set and the dictation set; installing assets
// downloads the set of the recogniser asked for.
std::shared_ptr<SpeechRecognisers> storedWhisperRecognisers();

}  // namespace transcriber
