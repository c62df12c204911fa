#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "speech/TranscriptError.h"
#include "tests/speech/SpeechTestSupport.h"

namespace transcriber {
namespace {

using testing::appendInChunks;
using testing::platformFrom;
using testing::Reports;
using testing::sine;
using testing::startedTranscriber;

std::vector<std::string> texts(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& segment : segments) {
        result.push_back(segment.text);
    }
    return result;
}

// One second of audio at 48 kHz in 10 ms frames, as the reader thread delivers it.
void appendOneSecond(SpeakerTranscriber& transcriber) {
    appendInChunks(transcriber, sine(48000, 1.0, 8000), 480, 48000);
}

TEST(SpeakerTranscriberResultsTest, ReportsInterimAndFinalResultsAndKeepsOnlyFinals) {
    auto platform = platformFrom(R"({"local": {"results": [
        {"text": "Guten", "start": 0.1, "end": 0.4, "finalizedUpTo": 0.0, "afterAudio": 0.5},
        {"text": " \n\t\u00a0\u3000", "start": 0.1, "end": 0.4, "finalizedUpTo": 0.4, "afterAudio": 0.5},
        {"text": "Guten Tag", "start": 0.1, "end": 0.6, "finalizedUpTo": 0.59, "afterAudio": 0.7},
        {"text": "\n Guten Tag. \n", "start": 0.1, "end": 0.6, "finalizedUpTo": 0.6, "afterAudio": 0.8},
        {"text": "Wie geht's?", "start": 0.9, "end": 1.2}
    ]}})");
    Reports reports;
    auto transcriber = startedTranscriber(*platform, &reports);
    appendOneSecond(*transcriber);
    const auto finals = transcriber->finish();

    const auto all = reports.all();
    ASSERT_EQ(all.size(), 4U);  // the blank result is neither reported nor stored
    EXPECT_EQ(all[0].segment, (TranscriptSegment{TranscriptSpeaker::local, 0.1, 0.4, "Guten"}));
    EXPECT_FALSE(all[0].final);
    EXPECT_EQ(all[1].segment.text, "Guten Tag");
    EXPECT_FALSE(all[1].final);  // finalized just before its end
    EXPECT_EQ(all[2].segment,
              (TranscriptSegment{TranscriptSpeaker::local, 0.1, 0.6, "Guten Tag."}));
    EXPECT_TRUE(all[2].final);  // finalized exactly at its end
    EXPECT_EQ(all[3].segment.text, "Wie geht's?");
    EXPECT_TRUE(all[3].final);
    EXPECT_EQ(texts(finals), (std::vector<std::string>{"Guten Tag.", "Wie geht's?"}));
}

TEST(SpeakerTranscriberResultsTest, FinalsKeepTheOrderInWhichTheyBecameFinal) {
    auto platform = platformFrom(R"({"local": {"results": [
        {"text": "später", "start": 2.0, "end": 2.5},
        {"text": "früher", "start": 0.5, "end": 1.0},
        {"text": "dazwischen", "start": 1.0, "end": 1.8}
    ]}})");
    auto transcriber = startedTranscriber(*platform);
    appendOneSecond(*transcriber);
    EXPECT_EQ(texts(transcriber->finish()),
              (std::vector<std::string>{"später", "früher", "dazwischen"}));
}

TEST(SpeakerTranscriberResultsTest, IllFormedTextBecomesValidUtf8) {
    auto platform = platformFrom("{}");
    Reports reports;
    auto transcriber = startedTranscriber(*platform, &reports);
    platform->deliverResult(0, SpeechResult{" Gr\xC3\xBC\xC3 \xFF", {0, 1}, 1});
    const auto finals = transcriber->finish();
    ASSERT_EQ(finals.size(), 1U);
    EXPECT_EQ(finals[0].text, "Grü\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(SpeakerTranscriberResultsTest, ASequenceThatFailsMidCallFailsFinishAfterFinalization) {
    auto platform = platformFrom(R"({"local": {"results": [
        {"text": "Hallo", "start": 0.0, "end": 0.3, "afterAudio": 0.2},
        {"error": "Die Erkennung ist ausgefallen.", "afterAudio": 0.4},
        {"text": "verloren", "start": 0.5, "end": 0.8, "afterAudio": 0.6},
        {"text": "am Ende", "start": 0.9, "end": 1.0}
    ]}})");
    Reports reports;
    auto transcriber = startedTranscriber(*platform, &reports);
    appendOneSecond(*transcriber);
    try {
        transcriber->finish();
        ADD_FAILURE() << "finish succeeded";
    } catch (const DescribedError& error) {
        EXPECT_STREQ(error.what(), "Die Erkennung ist ausgefallen.");
    }
    const auto all = reports.all();
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].segment.text, "Hallo");
    EXPECT_TRUE(platform->receivedAudio(0).inputEnded);
}

TEST(SpeakerTranscriberResultsTest, StartAndFinishFailuresReachTheCaller) {
    struct Case {
        const char* scenario;
        bool startFails;
        std::string description;
    };
    const Case cases[] = {
        {R"({"local": {"audioFormat": null}})", true,
         "Die Spracherkennung konnte nicht gestartet werden."},
        {R"({"local": {"startError": "Analyse nicht möglich."}})", true, "Analyse nicht möglich."},
        {R"({"local": {"finalizeError": "Abschluss gescheitert.",
                       "results": [{"text": "Hallo", "start": 0, "end": 0.2, "afterAudio": 0.1}]}})",
         false, "Abschluss gescheitert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        auto platform = platformFrom(c.scenario);
        auto transcriber = std::make_unique<SpeakerTranscriber>(
            *platform, TranscriptSpeaker::local, Locale{"de_DE"}, Recogniser::general);
        try {
            transcriber->start();
            EXPECT_FALSE(c.startFails);
            appendOneSecond(*transcriber);
            transcriber->finish();
            ADD_FAILURE() << "no error";
        } catch (const DescribedError& error) {
            EXPECT_EQ(error.what(), c.description);
        }
    }
}

TEST(SpeakerTranscriberResultsTest, WithoutAnAudioFormatNothingStartsAndAudioIsIgnored) {
    auto platform = platformFrom(R"({"local": {"audioFormat": null}})");
    auto transcriber = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::local,
                                                            Locale{"de_DE"}, Recogniser::general);
    EXPECT_THROW(transcriber->start(), TranscriptError);
    appendOneSecond(*transcriber);
    EXPECT_TRUE(transcriber->levels().empty());
    EXPECT_THROW(transcriber->finish(), TranscriptError);
}

TEST(SpeakerTranscriberResultsTest, StartingTwiceIsRefused) {
    auto transcriber = startedTranscriber(*platformFrom("{}"));
    try {
        transcriber->start();
        ADD_FAILURE() << "second start succeeded";
    } catch (const TranscriptError& error) {
        EXPECT_EQ(error.value(), TranscriptError::alreadyRunning);
    }
    EXPECT_TRUE(transcriber->finish().empty());
}

TEST(SpeakerTranscriberResultsTest, ResultsAfterReleaseAreDropped) {
    auto platform = platformFrom("{}");
    auto reported = std::make_shared<std::atomic<int>>(0);
    auto transcriber = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::local,
                                                            Locale{"de_DE"}, Recogniser::general);
    transcriber->onResult = [reported](const TranscriptSegment&, bool) { ++*reported; };
    transcriber->start();
    platform->deliverResult(0, SpeechResult{"rechtzeitig", {0, 1}, 1});
    transcriber.reset();  // recognition stops; the side is still there
    platform->deliverResult(0, SpeechResult{"zu spät", {1, 2}, 2});
    EXPECT_EQ(reported->load(), 1);
}

TEST(SpeakerTranscriberResultsTest, BothSidesReportConcurrently) {
    auto platform = platformFrom(R"({
        "local":  {"results": [{"text": "lokal", "start": 0, "end": 0.5, "afterAudio": 0.5}]},
        "remote": {"results": [{"text": "entfernt", "start": 0.2, "end": 0.7, "afterAudio": 0.5}]}})");
    Reports reports;
    auto local = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::local,
                                                      Locale{"de_DE"}, Recogniser::general);
    auto remote = std::make_unique<SpeakerTranscriber>(*platform, TranscriptSpeaker::remote,
                                                       Locale{"de_DE"}, Recogniser::general);
    local->onResult = reports.callback();
    remote->onResult = reports.callback();
    local->start();
    remote->start();
    const auto audio = sine(48000, 1.0, 8000);
    for (std::size_t offset = 0; offset < audio.size(); offset += 960) {
        local->append(audio.data() + offset, 960, 48000);
        remote->append(audio.data() + offset, 960, 48000);
    }
    const auto localFinals = local->finish();
    const auto remoteFinals = remote->finish();
    ASSERT_EQ(localFinals.size(), 1U);
    ASSERT_EQ(remoteFinals.size(), 1U);
    EXPECT_EQ(localFinals[0], (TranscriptSegment{TranscriptSpeaker::local, 0, 0.5, "lokal"}));
    EXPECT_EQ(remoteFinals[0],
              (TranscriptSegment{TranscriptSpeaker::remote, 0.2, 0.7, "entfernt"}));
    EXPECT_EQ(reports.all().size(), 2U);
}

}  // namespace
}  // namespace transcriber
