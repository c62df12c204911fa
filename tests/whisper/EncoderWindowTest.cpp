#include <gtest/gtest.h>

#include <cstddef>

#include "speech/whisper/EncoderWindow.h"

namespace transcriber {
namespace {

constexpr std::size_t frame = 320;  // samples per encoder frame

TEST(EncoderWindow, StandardModelsAlwaysEncodeTheWholeWindow) {
    for (std::size_t samples : {std::size_t{0}, 16000 * std::size_t{3}, 16000 * std::size_t{40}}) {
        EXPECT_EQ(encoderFramesFor(samples, false), 1500) << samples;
    }
}

TEST(EncoderWindow, FineTunedModelsGetTheAudioPlusTheRoomTheyWereTrainedWith) {
    const struct {
        std::size_t samples;
        int frames;
    } cases[] = {
        {16000 * 5, 288},        // 250 frames + 32 = 282, rounded up
        {frame * 256, 288},      // exactly 32 frames of room
        {frame * 256 + 1, 320},  // a started frame counts whole
        {16000 / 2, 160},        // short stretches never get less than 160 frames
        {frame * 1460, 1500},    // room is capped by the whole window
        {16000 * 31, 1500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoderFramesFor(c.samples, true), c.frames) << c.samples;
    }
}

TEST(EncoderWindow, EveryCutWindowLeavesAtLeast32FramesAfterTheAudio) {
    for (std::size_t samples = 0; samples <= 16000 * 30; samples += 97) {
        const int frames = encoderFramesFor(samples, true);
        const auto audioFrames = static_cast<int>((samples + frame - 1) / frame);
        ASSERT_LE(frames, 1500) << samples;
        if (frames < 1500) {
            ASSERT_GE(frames - audioFrames, 32) << samples;
        }
    }
}

}  // namespace
}  // namespace transcriber
