#include "speech/whisper/EncoderWindow.h"

#include <algorithm>

namespace transcriber {
namespace {

constexpr std::size_t samplesPerFrame = 320;  // 160-sample mel hop, two mel frames per frame
constexpr int wholeWindow = 1500;             // whisper's 30 seconds
constexpr int roomAfterAudio = 32;
constexpr int frameStep = 32;
constexpr int smallestCutWindow = 160;

}  // namespace

int encoderFramesFor(std::size_t samples, bool trainedForCutWindows) {
    if (!trainedForCutWindows) {
        return wholeWindow;
    }
    const std::size_t audioFrames = (samples + samplesPerFrame - 1) / samplesPerFrame;
    if (audioFrames >= static_cast<std::size_t>(wholeWindow)) {
        return wholeWindow;
    }
    const int withRoom = static_cast<int>(audioFrames) + roomAfterAudio;
    const int rounded = (withRoom + frameStep - 1) / frameStep * frameStep;
    return std::clamp(rounded, smallestCutWindow, wholeWindow);
}

}  // namespace transcriber
