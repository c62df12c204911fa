#pragma once

#include <memory>
#include <optional>

#include "models/AssetStatus.h"
#include "speech/platform/Locale.h"
#include "speech/platform/Recogniser.h"
#include "speech/platform/RecognitionStream.h"

namespace transcriber {

// The on-device speech recognisers: which of them runs here, their model files, and streams that
// recognise one side of a call each. Both sides of a call share what the recogniser has loaded.
// One object is made per run and passed in, never global. Failures are exceptions derived from
// DescribedError with a German description. All operations may be called from any thread.
class SpeechRecognisers {
  public:
    virtual ~SpeechRecognisers() = default;

    // Whether the recogniser can run on this machine (for the general one: keep up live).
    virtual bool runsHere(Recogniser recogniser) = 0;
    // The supported locale matching the given one, or nothing.
    virtual std::optional<Locale> supportedLocale(Recogniser recogniser,
                                                  const Locale& equivalentTo) = 0;
    // The state of the recogniser's model files.
    virtual AssetStatus assetStatus(Recogniser recogniser) = 0;
    // Installs the model files the recogniser is missing; returns at once when none is missing.
    virtual void installAssets(Recogniser recogniser) = 0;
    // A new stream for one side. Immediate: the model loads when the stream starts.
    virtual std::unique_ptr<RecognitionStream> openStream(Recogniser recogniser,
                                                          const Locale& locale) = 0;
};

}  // namespace transcriber
