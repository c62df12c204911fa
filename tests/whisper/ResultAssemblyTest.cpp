#include <gtest/gtest.h>

#include "speech/whisper/ResultAssembly.h"

namespace transcriber {
namespace {

TEST(ResultAssembly, FinalResultsJoinSplitCharactersAndStayInsideTheDecodedAudio) {
    // "Grüße" with the "ü" split between two segments; whisper's times run past the audio.
    const std::vector<DecodedSegment> segments = {{0.0, 1.2, " Gr\xC3"},
                                                  {1.2, 2.5,
                                                   "\xBC\xC3\x9F"
                                                   "e aus Köln."},
                                                  {2.5, 31.0, " Bis bald."}};
    std::string lastFinal;
    const auto results = finalResults(segments, 10.0, 13.0, lastFinal);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].text, "Gr");
    EXPECT_EQ(results[1].text,
              "\xC3\xBC\xC3\x9F"
              "e aus Köln.");
    EXPECT_EQ(results[2].text, "Bis bald.");
    EXPECT_EQ(results[0].range, (AudioTimeRange{10.0, 11.2}));
    EXPECT_EQ(results[2].range, (AudioTimeRange{12.5, 13.0}));
    for (const auto& r : results) {
        EXPECT_GE(r.resultsFinalizationTime, r.range.end);  // all final
    }
    EXPECT_EQ(lastFinal, "Bis bald.");
}

TEST(ResultAssembly, FinalResultsDropHallucinationsLoopsAndRepeatsOfFinalizedText) {
    std::string lastFinal = "Vielen Dank für Ihren Anruf.";
    const std::vector<DecodedSegment> segments = {
        {0.0, 1.0, " Vielen Dank für Ihren Anruf."},  // repeats what was already final
        {1.0, 2.0, " Untertitel im Auftrag des ZDF, 2017"},
        {2.0, 3.0, "   "},
        {3.0, 4.0, " Ja. Ja. Ja. Ja. Ja. Ja. Ja."},
        {4.0, 4.5, "\xFF ok"}};
    const auto results = finalResults(segments, 0.0, 5.0, lastFinal);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].text, "Ja.");
    EXPECT_EQ(results[1].text, "\xEF\xBF\xBD ok");
}

TEST(ResultAssembly, InterimResultIsVolatileAndCoversTheText) {
    const std::vector<DecodedSegment> segments = {{0.0, 0.0, " Hallo"}, {0.0, 0.0, " zusammen"}};
    const auto interim = interimResult(segments, 4.0, 6.0, 4.0);
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->text, "Hallo zusammen");
    EXPECT_EQ(interim->range.start, 4.0);
    EXPECT_GT(interim->range.end,
              interim->resultsFinalizationTime);  // not final, even at zero length
    EXPECT_LE(interim->range.end, 6.0);
    EXPECT_FALSE(interimResult({{0.0, 1.0, " [Musik]"}}, 4.0, 6.0, 4.0));
}

}  // namespace
}  // namespace transcriber
