// Recogniser and locale choice, model file state and installation.
#include <optional>

#include "speech/SpeakerTranscriber.h"
#include "speech/TranscriptError.h"

namespace transcriber {

const Locale& SpeakerTranscriber::defaultLocale() {
    static const Locale locale{"de_DE"};
    return locale;
}

std::optional<SpeakerTranscriber::Resolution> SpeakerTranscriber::resolve(
    SpeechRecognisers& recognisers, const Locale& locale) {
    for (const Recogniser recogniser : {Recogniser::general, Recogniser::dictation}) {
        if (!recognisers.runsHere(recogniser)) {
            continue;
        }
        if (auto supported = recognisers.supportedLocale(recogniser, locale)) {
            return Resolution{recogniser, std::move(*supported)};
        }
    }
    return std::nullopt;
}

SpeakerTranscriber::Availability SpeakerTranscriber::availability(SpeechRecognisers& recognisers,
                                                                  const Locale& locale) {
    const auto resolution = resolve(recognisers, locale);
    if (!resolution) {
        return Availability::unsupported;
    }
    switch (recognisers.assetStatus(resolution->recogniser)) {
        case AssetStatus::installed:
            return Availability::available;
        case AssetStatus::supported:
        case AssetStatus::downloading:
            return Availability::needsDownload;
        case AssetStatus::unsupported:
            break;
    }
    return Availability::unsupported;
}

void SpeakerTranscriber::installAssets(SpeechRecognisers& recognisers, const Locale& locale) {
    const auto resolution = resolve(recognisers, locale);
    if (!resolution) {
        throw TranscriptError(TranscriptError::unsupportedLocale);
    }
    recognisers.installAssets(resolution->recogniser);
}

}  // namespace transcriber
