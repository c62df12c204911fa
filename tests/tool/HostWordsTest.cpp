#include <gtest/gtest.h>

#include "tool/HostWords.h"

namespace transcriber {
namespace {

TEST(HostWordsTest, EveryValueHasTheWordHostsCompare) {
    EXPECT_EQ(hostWord(Recogniser::general), "speech");
    EXPECT_EQ(hostWord(Recogniser::dictation), "dictation");

    using Availability = SpeakerTranscriber::Availability;
    EXPECT_EQ(hostWord(Availability::available), "available");
    EXPECT_EQ(hostWord(Availability::needsDownload), "needsDownload");
    EXPECT_EQ(hostWord(Availability::unsupported), "unsupported");

    const std::pair<std::optional<SummaryUnavailable>, std::string_view> summary[] = {
        {std::nullopt, "available"},
        {SummaryUnavailable::deviceNotEligible, "deviceNotEligible"},
        {SummaryUnavailable::notEnabled, "appleIntelligenceNotEnabled"},
        {SummaryUnavailable::modelNotReady, "modelNotReady"},
        {SummaryUnavailable::localeNotSupported, "localeNotSupported"},
        {SummaryUnavailable::other, "unknown"},
    };
    for (const auto& [reason, word] : summary) {
        EXPECT_EQ(hostWord(reason), word);
    }
}

}  // namespace
}  // namespace transcriber
