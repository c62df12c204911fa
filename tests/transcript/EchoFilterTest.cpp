#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "tests/transcript/SegmentPrinting.h"
#include "transcript/TranscriptNotice.h"
#include "transcript/TranscriptSegment.h"

namespace transcriber {
namespace {

// Consecutive runs of (seconds, level), ten entries per second.
std::vector<float> levels(std::initializer_list<std::pair<int, float>> runs) {
    std::vector<float> series;
    for (const auto& [seconds, level] : runs) {
        series.insert(series.end(), seconds * 10, level);
    }
    return series;
}

TranscriptSegment local(double start, double end, std::string text) {
    return {TranscriptSpeaker::local, start, end, std::move(text)};
}

TranscriptSegment remote(double start, double end, std::string text) {
    return {TranscriptSpeaker::remote, start, end, std::move(text)};
}

const std::string notice(TranscriptNotice::text);

// A quiet local side under a loud remote side: every local phrase whose words match is an echo.
const std::vector<float> quietLocal = levels({{60, 100}});
const std::vector<float> loudRemote = levels({{60, 1000}});

struct FilterCase {
    std::string name;
    std::vector<TranscriptSegment> segments;
    EchoContext context;
    std::vector<std::size_t> keptIndices;
    double threshold = 0.6;
};

TEST(RemovingEchoes, KeepsAndDropsByWordsNearnessAndLevels) {
    const std::vector<FilterCase> cases = {
        {"phrases without words are dropped for both sides; order is kept",
         {remote(5, 6, "fünf"), local(0, 1, "..."), remote(1, 2, " - "), local(3, 4, "drei")},
         {{}, quietLocal, loudRemote},
         {0, 3}},
        {"remote phrases are never tested, even when they repeat the notice",
         {remote(0.5, 3, notice)},
         {{{0, 10, notice}}, quietLocal, loudRemote, 10},
         {0}},
        {"no played speech within a second: stays whatever the levels",
         {local(10, 11, "guten tag")},
         {{{0, 8.9, "guten tag"}, {12.1, 13, "guten tag"}}, levels({{60, 0}}), loudRemote},
         {0}},
        {"played speech exactly one second before or after counts as near",
         {local(10, 11, "guten tag"), local(20, 21, "guten tag")},
         {{{0, 9, "guten tag"}, {22, 23, "guten tag"}}, quietLocal, loudRemote},
         {}},
        {"a share equal to the threshold goes on to the level test, below it stays",
         {local(10, 11, "eins zwei drei vier fünf"), local(20, 21, "eins zwei sechs sieben acht")},
         {{{10, 11, "eins zwei drei"}, {20, 21, "eins zwei"}}, quietLocal, loudRemote},
         {1}},
        {"a word said several times counts each time",
         {local(10, 11, "Ja, ja, ja. Nein, doch.")},
         {{{10, 11, "ja"}}, quietLocal, loudRemote},
         {}},
        {"words of all nearby entries count together",
         {local(10, 12, "Guten Morgen, Frau Müller")},
         {{{9, 10, "guten morgen"}, {12.5, 13, "frau müller"}}, quietLocal, loudRemote},
         {}},
        {"words match regardless of case and composition",
         {local(10, 11, "GRU\u0308SSE an Sie")},
         {{{10, 11, "grüsse an sie"}}, quietLocal, loudRemote},
         {}},
        {"nearby played speech without words leaves nothing to compare",
         {local(10, 11, "hallo")},
         {{{10, 11, "..."}, {30, 31, "hallo"}}, quietLocal, loudRemote},
         {0}},
        {"local level below a quarter of the remote level drops, exactly a quarter stays",
         {local(2, 3, "alles klar"), local(12, 13, "alles klar")},
         {{{2, 3, "alles klar"}, {12, 13, "alles klar"}},
          levels({{10, 250}, {10, 249.9f}}),
          levels({{20, 1000}})},
         {0}},
        {"a silent remote side after the notice gives a played level of 0",
         {local(20, 21, "alles klar")},
         {{{20, 21, "alles klar"}}, levels({{60, 0}}), levels({{60, 0}}), 10},
         {0}},
        {"inside the notice the played level is at least 2000 even with a silent remote side",
         {local(2, 4, "sagen Sie es bitte jetzt"), local(5, 7, "sagen Sie es bitte jetzt"),
          local(10, 10.5, "sagen Sie es bitte jetzt")},
         {{{0, 10, notice}}, levels({{5, 499}, {5, 500}, {50, 0}}), {}, 10},
         {1, 2}},
        {"a phrase after the end of the local series has local level 0",
         {local(30, 31, "wie bitte")},
         {{{30, 31, "wie bitte"}}, levels({{5, 5000}}), loudRemote},
         {}},
        {"a higher threshold keeps a phrase that the default would drop",
         {local(10, 11, "eins zwei drei vier fünf")},
         {{{10, 11, "eins zwei drei vier"}}, quietLocal, loudRemote},
         {0},
         0.9},
    };
    for (const FilterCase& c : cases) {
        std::vector<TranscriptSegment> expected;
        for (const std::size_t i : c.keptIndices) {
            expected.push_back(c.segments[i]);
        }
        EXPECT_EQ(TranscriptSegment::removingEchoes(c.segments, c.context, c.threshold), expected)
            << c.name;
    }
}

TEST(RemovingEchoes, DefaultContextFromPlayedSpeechRemovesNoticeEcho) {
    const std::vector<TranscriptSegment> call = {
        local(1, 6, "Ihr Gesprächspartner lässt dieses Gespräch automatisch mitschreiben"),
        remote(7, 9, "Ja, guten Tag, hier ist Meier."),
        local(8, 9.5, "guten Tag hier ist Meier"),
        local(10, 12, "Guten Tag Herr Meier, was kann ich tun?"),
    };
    const EchoContext context{TranscriptSegment::played(call, 6.5), levels({{60, 80}}),
                              levels({{7, 0}, {3, 900}, {50, 0}}), 6.5};
    EXPECT_EQ(TranscriptSegment::removingEchoes(call, context),
              (std::vector<TranscriptSegment>{call[1], call[3]}));
}

TEST(RemovingEchoes, NonFiniteTimesNeitherCrashNorMatch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<TranscriptSegment> segments = {local(nan, 1, "hallo"), local(2, nan, "hallo"),
                                                     local(5, 6, "hallo")};
    const EchoContext context{
        {{nan, 100, "hallo"}, {-inf, nan, "hallo"}, {-inf, inf, "welt"}}, quietLocal, loudRemote};
    const std::vector<TranscriptSegment> kept =
        TranscriptSegment::removingEchoes(segments, context);
    ASSERT_EQ(kept.size(), 3u);  // NaN times make a segment unequal even to itself
    EXPECT_TRUE(std::isnan(kept[0].start));
    EXPECT_TRUE(std::isnan(kept[1].end));
    EXPECT_EQ(kept[2], segments[2]);
    EXPECT_TRUE(TranscriptSegment::removingEchoes({}, context).empty());
}

}  // namespace
}  // namespace transcriber
