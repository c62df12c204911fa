#include "speech/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace transcriber {

bool LevelMeter::setRate(double sampleRate) {
    const double tenth = std::trunc(sampleRate / 10);
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no int64 value.
    constexpr double int64Limit = 9223372036854775808.0;
    if (!std::isfinite(tenth) || tenth >= int64Limit || tenth < -int64Limit) {
        return false;
    }
    levelBucket_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(tenth));
    return true;
}

void LevelMeter::add(const std::int16_t* samples, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames; ++i) {
        const double value = samples[i];
        levelSum_ += value * value;
        ++levelCount_;
        if (levelCount_ >= levelBucket_) {
            levels_.push_back(static_cast<float>(std::sqrt(levelSum_ / static_cast<double>(levelCount_))));
            levelSum_ = 0;
            levelCount_ = 0;
        }
    }
}

}  // namespace transcriber
