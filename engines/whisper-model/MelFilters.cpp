#include "engines/whisper-model/MelFilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace transcriber {
namespace {

// The Slaney mel scale: 3 mels per 200 Hz up to 1 kHz (15 mels), then 27 mels per factor 6.4.
constexpr double hertzPerMel = 200.0 / 3.0;
constexpr double logStartHertz = 1000.0;
constexpr double logStartMel = logStartHertz / hertzPerMel;
const double melsPerLogStep = std::log(6.4) / 27.0;

double melOf(double hertz) {
    return hertz < logStartHertz ? hertz / hertzPerMel
                                 : logStartMel + std::log(hertz / logStartHertz) / melsPerLogStep;
}

double hertzOf(double mel) {
    return mel < logStartMel ? mel * hertzPerMel
                             : logStartHertz * std::exp(melsPerLogStep * (mel - logStartMel));
}

}  // namespace

std::vector<float> whisperMelFilters(int bands) {
    constexpr double sampleRate = 16000.0;
    constexpr double fftSize = 400.0;
    // bands + 2 edges: band i rises from edge i to edge i + 1 and falls to edge i + 2.
    std::vector<double> edges(static_cast<std::size_t>(bands) + 2);
    const double melStep = melOf(sampleRate / 2.0) / static_cast<double>(edges.size() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        edges[i] = hertzOf(static_cast<double>(i) * melStep);
    }
    std::vector<float> filters(static_cast<std::size_t>(bands) * whisperFftBins);
    for (std::size_t band = 0; band < static_cast<std::size_t>(bands); ++band) {
        const double low = edges[band], centre = edges[band + 1], high = edges[band + 2];
        const double area = 2.0 / (high - low);
        for (std::size_t bin = 0; bin < whisperFftBins; ++bin) {
            const double hertz = static_cast<double>(bin) * sampleRate / fftSize;
            const double rising = (hertz - low) / (centre - low);
            const double falling = (high - hertz) / (high - centre);
            filters[band * whisperFftBins + bin] =
                static_cast<float>(std::max(0.0, std::min(rising, falling)) * area);
        }
    }
    return filters;
}

}  // namespace transcriber
