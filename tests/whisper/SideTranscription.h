#pragma once

#include <vector>

#include "speech/platform/SpeechRecognisers.h"

namespace transcriber {

// Runs one side through a recogniser's stream: feeds 16 kHz samples in 20 ms pieces as fast as
// they come, then finishes; returns every result in delivery order.
std::vector<SpeechResult> transcribeSide(SpeechRecognisers& recognisers,
                                         const std::vector<float>& samples,
                                         Recogniser recogniser = Recogniser::general);

}  // namespace transcriber
