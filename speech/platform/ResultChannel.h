#pragma once

#include "speech/platform/EndableQueue.h"
#include "speech/platform/SpeechResult.h"

namespace transcriber {

// A module's result sequence: the recogniser puts results in, the transcriber's results worker
// takes them out in order. It ends normally or with an error, once.
using ResultChannel = EndableQueue<SpeechResult>;

}  // namespace transcriber
