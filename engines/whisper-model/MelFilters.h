#pragma once

#include <vector>

namespace transcriber {

// Bins of whisper's 400-point FFT at 16 kHz: 0 Hz to 8 kHz.
constexpr int whisperFftBins = 201;

// Whisper's mel filterbank with the given number of bands (80, or 128 for large-v3 models), row
// by row, bands × whisperFftBins. Made as whisper's own mel_filters.npz were made, with
// librosa.filters.mel(sr=16000, n_fft=400, n_mels=bands): triangles between band edges evenly
// spaced on the Slaney mel scale (linear below 1 kHz, logarithmic above) from 0 to 8 kHz, each
// scaled to unit area (Slaney normalisation); computed in double, stored as float as librosa does.
std::vector<float> whisperMelFilters(int bands);

}  // namespace transcriber
