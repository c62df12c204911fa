#include <gtest/gtest.h>

#include "summary/CallSummarizer.h"
#include "summary/simulated/SimulatedLanguageModel.h"

namespace transcriber {
namespace {

using Model = SystemLanguageModel::Availability;
using Reason = SystemLanguageModel::UnavailableReason;
using Result = CallSummarizer::Availability;

TEST(CallSummarizerAvailabilityTest, MapsModelReasonsAndAsksForGermanOnlyOfAUsableModel) {
    struct Case {
        const char* name;
        Model model;
        bool supportsGerman;
        Result expected;
        bool localeAsked;
    };
    const std::vector<Case> cases{
        {"available, German", Model::available(), true, Result::available(), true},
        {"available, no German", Model::available(), false,
         Result::unavailable("localeNotSupported"), true},
        {"ineligible device without German", Model::unavailable(Reason::deviceNotEligible), false,
         Result::unavailable("deviceNotEligible"), false},
        {"not enabled", Model::unavailable(Reason::appleIntelligenceNotEnabled), true,
         Result::unavailable("appleIntelligenceNotEnabled"), false},
        {"not ready", Model::unavailable(Reason::modelNotReady), false,
         Result::unavailable("modelNotReady"), false},
        {"any other reason", Model::unavailable(Reason::other), true,
         Result::unavailable("unknown"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLanguageModel platform;
        platform.setAvailability({c.model});
        platform.setSupportsLocale(c.supportsGerman);
        EXPECT_EQ(CallSummarizer::availability(platform), c.expected);
        EXPECT_EQ(platform.localeQueries(),
                  c.localeAsked ? std::vector<std::string>{"de_DE"} : std::vector<std::string>{});
    }
}

TEST(CallSummarizerAvailabilityTest, EveryReadAsksThePlatformAfresh) {
    SimulatedLanguageModel platform;
    platform.setAvailability({Model::unavailable(Reason::modelNotReady), Model::available()});
    EXPECT_EQ(CallSummarizer::availability(platform), Result::unavailable("modelNotReady"));
    EXPECT_EQ(CallSummarizer::availability(platform), Result::available());
}

}  // namespace
}  // namespace transcriber
