#pragma once

#include <cstdint>
#include <memory>

#include "models/AssetStatus.h"
#include "speech/whisper/LiveCapacity.h"
#include "speech/whisper/WhisperModelPaths.h"

namespace transcriber {

// Where the engine's model files come from and whether they are there.
class WhisperModelSource {
  public:
    virtual ~WhisperModelSource() = default;
    virtual AssetStatus state() const = 0;
    // What the recogniser's model asks of the machine, installed or not (LiveCapacity.h); a
    // size of 0 when unknown.
    virtual RecogniserDemand recogniserDemand() const = 0;
    // The installed files; throws a DescribedError when they are not installed.
    virtual WhisperModelPaths paths() const = 0;
    // Installs what is missing; throws a DescribedError.
    virtual void install() const = 0;
};

// Fixed files (tests, benchmarks, a model chosen by hand): installed when both exist, otherwise
// unavailable; nothing can be installed.
std::shared_ptr<WhisperModelSource> fixedWhisperModels(WhisperModelPaths paths);

}  // namespace transcriber
