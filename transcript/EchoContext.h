#pragma once

#include <span>
#include <vector>

#include "transcript/PlayedSpeech.h"

namespace transcriber {

// Everything the echo filter needs besides the transcript. Level series hold one RMS value of the
// raw 16-bit samples per tenth of a second (entry i covers 0.1*i to 0.1*(i+1) s); all times count
// from the start of the call's audio.
struct EchoContext {
    std::vector<PlayedSpeech> played;
    std::vector<float> localLevels;
    std::vector<float> remoteLevels;
    double noticeSeconds = 0;

    // Least level given to played speech while the notice plays: the notice's audio is the host's
    // and never shows in the remote series.
    static constexpr float noticeLevel = 2000.0f;

    // Played speech counts for a local phrase when it lies within this many seconds of it.
    static constexpr double nearMargin = 1.0;

    // Mean of the entries whose tenth of a second holds start, end or lies between them, clipped to
    // the series; 0 when nothing is left. Non-finite times also give 0.
    static float mean(std::span<const float> series, double start, double end);

    // Mean remote level over the span, raised to noticeLevel when the span starts within the
    // notice.
    float playedLevel(double start, double end) const;
};

}  // namespace transcriber
