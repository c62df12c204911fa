#include <gtest/gtest.h>

#include "summary/CallSummarizer.h"
#include "summary/simulated/SimulatedLanguageModel.h"

namespace transcriber {
namespace {

using Reason = SummaryUnavailable;
using Result = CallSummarizer::Availability;
const std::optional<Reason> usable;

TEST(CallSummarizerAvailabilityTest, MapsModelReasonsAndAsksForGermanOnlyOfAUsableModel) {
    struct Case {
        const char* name;
        std::optional<Reason> model;
        bool supportsGerman;
        Result expected;
        bool localeAsked;
    };
    const std::vector<Case> cases{
        {"available, German", usable, true, Result::available(), true},
        {"available, no German", usable, false, Result::unavailable("localeNotSupported"), true},
        {"ineligible device without German", Reason::deviceNotEligible, false,
         Result::unavailable("deviceNotEligible"), false},
        {"not enabled", Reason::notEnabled, true,
         Result::unavailable("appleIntelligenceNotEnabled"), false},
        {"not ready", Reason::modelNotReady, false, Result::unavailable("modelNotReady"), false},
        {"any other reason", Reason::other, true, Result::unavailable("unknown"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLanguageModel engine;
        engine.setAvailability({c.model});
        engine.setSupportsLocale(c.supportsGerman);
        EXPECT_EQ(CallSummarizer::availability(engine), c.expected);
        EXPECT_EQ(engine.localeQueries(), c.localeAsked ? 1U : 0U);
    }
}

TEST(CallSummarizerAvailabilityTest, EveryReadAsksTheEngineAfresh) {
    SimulatedLanguageModel engine;
    engine.setAvailability({Reason::modelNotReady, usable});
    EXPECT_EQ(CallSummarizer::availability(engine), Result::unavailable("modelNotReady"));
    EXPECT_EQ(CallSummarizer::availability(engine), Result::available());
}

}  // namespace
}  // namespace transcriber
