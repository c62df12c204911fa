#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "speech/platform/AnalyzerInputStream.h"

namespace transcriber {
namespace {

AnalyzerInput unit(float marker) {
    return AnalyzerInput{{16000, SampleFormat::float32}, std::vector<float>{marker}};
}

TEST(AnalyzerInputStreamTest, TheReaderGetsEveryUnitInOrderThenTheEnd) {
    AnalyzerInputStream stream;
    constexpr int count = 20000;
    std::vector<float> read;
    std::thread reader([&] {
        while (auto input = stream.next()) {
            read.push_back(std::get<std::vector<float>>(input->samples).at(0));
        }
    });
    for (int i = 0; i < count; ++i) {
        stream.yield(unit(static_cast<float>(i)));
    }
    stream.finish();
    stream.yield(unit(-1));  // after the end: ignored
    reader.join();
    ASSERT_EQ(read.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(read[static_cast<std::size_t>(i)], static_cast<float>(i));
    }
    EXPECT_FALSE(stream.next());
}

}  // namespace
}  // namespace transcriber
