#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "speech/platform/AudioQueue.h"

namespace transcriber {
namespace {

using namespace std::chrono_literals;

AudioChunk unit(float marker, std::size_t frames = 1) {
    return AudioChunk{{16000, SampleFormat::float32}, std::vector<float>(frames, marker)};
}

float markerOf(const AudioChunk& input) {
    return std::get<std::vector<float>>(input.samples).at(0);
}

// Waits until the count reaches `value` (or a generous timeout passes), then gives the writer time
// to go further if it wrongly could.
int settledAt(const std::atomic<int>& count, int value) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (count.load() < value && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(100ms);
    return count.load();
}

TEST(AudioQueueTest, TheReaderGetsEveryUnitInOrderThenTheEnd) {
    AudioQueue stream;
    constexpr int count = 20000;
    std::vector<float> read;
    std::thread reader([&] {
        while (auto input = stream.next()) {
            read.push_back(markerOf(*input));
        }
    });
    for (int i = 0; i < count; ++i) {
        stream.push(unit(static_cast<float>(i)));
    }
    stream.finish();
    stream.push(unit(-1));  // after the end: ignored
    reader.join();
    ASSERT_EQ(read.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(read[static_cast<std::size_t>(i)], static_cast<float>(i));
    }
    EXPECT_FALSE(stream.next());
}

// A quarter of a second per unit against a one-second limit: four units fit, the fifth waits
// until the reader takes one, and nothing is lost on the way.
TEST(AudioQueueTest, AWriterAtTheLimitWaitsUntilTheReaderTakesAudio) {
    AudioQueue stream(1.0);
    constexpr int count = 12;
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < count; ++i) {
            stream.push(unit(static_cast<float>(i), 4000));
            ++written;
        }
        stream.finish();
    });
    EXPECT_EQ(settledAt(written, 4), 4);
    ASSERT_TRUE(stream.next());
    EXPECT_EQ(settledAt(written, 5), 5);
    std::vector<float> read{0};
    while (auto input = stream.next()) {
        read.push_back(markerOf(*input));
    }
    writer.join();
    ASSERT_EQ(read.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(read[static_cast<std::size_t>(i)], static_cast<float>(i));
    }
}

TEST(AudioQueueTest, FinishReleasesAWaitingWriterAndDropsItsUnit) {
    AudioQueue stream(1.0);
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) {
            stream.push(unit(static_cast<float>(i), 4000));
            ++written;
        }
    });
    EXPECT_EQ(settledAt(written, 4), 4);
    stream.finish();  // as a recogniser that stops reading early does
    writer.join();
    int read = 0;
    while (stream.next()) {
        ++read;
    }
    EXPECT_EQ(read, 4);
}

}  // namespace
}  // namespace transcriber
