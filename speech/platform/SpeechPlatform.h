#pragma once

#include <memory>
#include <optional>

#include "models/AssetStatus.h"
#include "speech/platform/AssetInstallationRequest.h"
#include "speech/platform/AudioFormat.h"
#include "speech/platform/Locale.h"
#include "speech/platform/SpeechAnalyzer.h"
#include "speech/platform/SpeechModule.h"

namespace transcriber {

// The on-device speech recognition platform: the general recogniser, dictation, their assets and
// the analyzers that run them. One object gives access to everything; it is passed in, never
// global. Blocking calls stand for the platform's asynchronous operations. Failures are
// exceptions derived from DescribedError with a German description. All operations may be called
// from any thread.
class SpeechPlatform {
  public:
    virtual ~SpeechPlatform() = default;

    // Whether the general recogniser can run here. Immediate.
    virtual bool speechTranscriberIsAvailable() = 0;
    // The supported locale matching the given one, or nothing.
    virtual std::optional<Locale> speechTranscriberSupportedLocale(const Locale& equivalentTo) = 0;
    virtual std::optional<Locale> dictationTranscriberSupportedLocale(
        const Locale& equivalentTo) = 0;

    // New recognition modules. Immediate.
    virtual std::shared_ptr<SpeechModule> makeSpeechTranscriber(
        const Locale& locale, const SpeechModuleOptions& options) = 0;
    virtual std::shared_ptr<SpeechModule> makeDictationTranscriber(
        const Locale& locale, const SpeechModuleOptions& options) = 0;

    // The state of the assets the module needs.
    virtual AssetStatus assetStatus(const SpeechModule& module) = 0;
    // A request that installs what the module is missing, or nullptr when nothing is missing.
    // Throws when no request can be made.
    virtual std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
        const SpeechModule& module) = 0;

    // An analyzer that runs the one module. Immediate.
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(std::shared_ptr<SpeechModule> module) = 0;
    // The input format an analyzer of this module takes, or nothing.
    virtual std::optional<AudioFormat> bestAvailableAudioFormat(const SpeechModule& module) = 0;
};

}  // namespace transcriber
