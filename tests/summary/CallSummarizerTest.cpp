#include <gtest/gtest.h>

#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/platform/GenerationError.h"
#include "summary/simulated/SimulatedLanguageModel.h"
#include "transcript/UnicodeText.h"

namespace transcriber {
namespace {

using Json = nlohmann::ordered_json;

const std::string wholeCallOpening = "Fasse dieses Telefonat zusammen:\n\n";
const std::string sectionOpening = "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\n";
const std::string mergeOpening =
    "Die folgenden Zusammenfassungen gehören zu Abschnitten desselben Telefonats. Führe sie zu "
    "einer Zusammenfassung des ganzen Gesprächs zusammen und entferne Doppelungen:\n\n";

Json answer(const std::string& concern, std::vector<std::string> agreements,
            std::vector<std::string> todos, bool callbackNeeded, const std::string& note) {
    return {{"concern", concern},
            {"agreements", agreements},
            {"todos", todos},
            {"callbackNeeded", callbackNeeded},
            {"callbackNote", note}};
}

TranscriptSegment local(double start, std::string text) {
    return {TranscriptSpeaker::local, start, start + 1, std::move(text)};
}

TranscriptSegment remote(double start, std::string text) {
    return {TranscriptSpeaker::remote, start, start + 1, std::move(text)};
}

std::vector<std::string> prompts(const SimulatedLanguageModel& model) {
    std::vector<std::string> result;
    for (const auto& request : model.requests()) {
        result.push_back(request.request.prompt);
    }
    return result;
}

std::string failureOf(const auto& action) {
    try {
        action();
    } catch (const DescribedError& error) {
        return error.what();
    }
    return "no error";
}

TEST(CallSummarizerTest, InstructionsAreTheFixedGermanText) {
    EXPECT_EQ(CallSummarizer::instructions.size(), 393U);
    EXPECT_EQ(graphemeBoundaries(CallSummarizer::instructions).size() - 1, 381U);
    EXPECT_TRUE(CallSummarizer::instructions.starts_with("Du fasst Telefonate sachlich"));
    EXPECT_TRUE(CallSummarizer::instructions.ends_with("die nicht im Transkript stehen."));
}

TEST(CallSummarizerTest, ShortCallIsOneRequestWithTheWholeText) {
    SimulatedLanguageModel model;
    model.setAnswers({answer("Lieferung", {"Montag"}, {}, false, "wird verworfen")});
    const std::vector<TranscriptSegment> segments{remote(2, "Guten Tag.\n\nZweiter Absatz."),
                                                  local(1, "Hallo?")};

    const auto summary = CallSummarizer::summarize(model, segments);

    EXPECT_EQ(summary, (TranscriptSummary{"Lieferung", {"Montag"}, {}, false, ""}));
    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].request.prompt,
              wholeCallOpening + "Sie: Hallo?\nGegenstelle: Guten Tag.\n\nZweiter Absatz.");
    EXPECT_EQ(requests[0].request.instructions, CallSummarizer::instructions);
    EXPECT_EQ(requests[0].request.schema, CallSummaryDraft::generationSchema());
    EXPECT_TRUE(requests[0].request.complete);
}

TEST(CallSummarizerTest, EmptyTranscriptIsOneRequestWithTheOpeningAlone) {
    SimulatedLanguageModel model;
    CallSummarizer::summarize(model, {});
    EXPECT_EQ(prompts(model), std::vector<std::string>{wholeCallOpening});
}

TEST(CallSummarizerTest, ChunkCountDecidesBetweenOneRequestAndSectionsWithAMerge) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> segments;
        std::vector<std::string> expectedChunks;  // empty: one whole-call request
    };
    // "Sie: " takes five characters of each line.
    const std::vector<Case> cases{
        {"exactly the limit", {local(0, std::string(5995, 'a'))}, {}},
        {"exactly the limit in two-byte characters", {local(0, "ä" + std::string(5994, 'a'))}, {}},
        {"two lines one over the limit",
         {local(0, std::string(2995, 'a')), remote(1, std::string(2987, 'b'))},
         {"Sie: " + std::string(2995, 'a'), "Gegenstelle: " + std::string(2987, 'b')}},
        {"one line of twice the limit and more",
         {local(0, std::string(12995, 'c'))},
         {"Sie: " + std::string(5995, 'c'), std::string(6000, 'c'), std::string(1000, 'c')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLanguageModel model;
        CallSummarizer::summarize(model, c.segments);
        const auto requests = model.requests();
        if (c.expectedChunks.empty()) {
            ASSERT_EQ(requests.size(), 1U);
            EXPECT_EQ(requests[0].request.prompt,
                      wholeCallOpening + TranscriptSegment::plainText(c.segments));
            continue;
        }
        ASSERT_EQ(requests.size(), c.expectedChunks.size() + 1);
        for (std::size_t i = 0; i < c.expectedChunks.size(); ++i) {
            EXPECT_EQ(requests[i].request.prompt, sectionOpening + c.expectedChunks[i]);
        }
        EXPECT_TRUE(requests.back().request.prompt.starts_with(mergeOpening));
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].request.instructions, CallSummarizer::instructions);
        }
    }
}

TEST(CallSummarizerTest, MergeSeesOnlyTheSectionTextsAndItsAnswerIsTheSummary) {
    SimulatedLanguageModel model;
    model.setAnswers({
        answer("", {}, {}, true, ""),
        answer("Rechnung", {"a1", "a2"}, {"Sie: t1", "Gegenstelle: t2"}, false, "verworfen"),
        answer("Alles", {"v"}, {"Sie: t"}, true, "Gegenstelle ruft an."),
    });
    const std::vector<TranscriptSegment> segments{local(0, std::string(3000, 'a')),
                                                  remote(1, std::string(3000, 'b'))};

    const auto summary = CallSummarizer::summarize(model, segments);

    EXPECT_EQ(summary,
              (TranscriptSummary{"Alles", {"v"}, {"Sie: t"}, true, "Gegenstelle ruft an."}));
    const auto sent = prompts(model);
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[2], mergeOpening +
                           "Abschnitt 1: Anliegen: \nRückruf: "
                           "\n\n"
                           "Abschnitt 2: Anliegen: Rechnung\nVereinbarungen: a1; a2\n"
                           "Aufgaben: Sie: t1; Gegenstelle: t2");
}

TEST(CallSummarizerTest, SectionHeadingsCountOnPastNine) {
    SimulatedLanguageModel model;
    std::vector<TranscriptSegment> segments;
    std::string expectedMerge = mergeOpening;
    for (int i = 1; i <= 11; ++i) {
        segments.push_back(local(i, std::string(5000, 'x')));
        expectedMerge += (i > 1 ? "\n\n" : "") + std::string("Abschnitt ") + std::to_string(i) +
                         ": Anliegen: Simuliertes Gespräch.";
    }
    CallSummarizer::summarize(model, segments);
    const auto sent = prompts(model);
    ASSERT_EQ(sent.size(), 12U);
    EXPECT_EQ(sent.back(), expectedMerge);
}

TEST(CallSummarizerTest, FirstFailureEndsTheSummaryWithThatErrorAndNoFurtherRequests) {
    struct Case {
        const char* name;
        std::size_t failingRequest;
        bool unreadableAnswer;
        std::string error;
    };
    const std::vector<Case> cases{
        {"second section fails", 2, false, "Das Sprachmodell ist abgestürzt."},
        {"merge fails", 4, false, "Das Sprachmodell ist abgestürzt."},
        {"first answer lacks todos", 1, true,
         "Die Antwort des Sprachmodells enthält das Feld „todos“ nicht."},
    };
    const std::vector<TranscriptSegment> threeChunks{local(0, std::string(12995, 'c'))};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLanguageModel model;
        if (c.unreadableAnswer) {
            model.setAnswers({Json{{"concern", "x"}, {"agreements", Json::array()}}});
        } else {
            model.failRequest(c.failingRequest, c.error);
        }
        EXPECT_EQ(failureOf([&] { CallSummarizer::summarize(model, threeChunks); }), c.error);
        EXPECT_EQ(model.requests().size(), c.failingRequest);
    }
}

bool sameRequest(const SummaryRequest& expected, const SummaryRequest& real) {
    return expected.instructions == real.instructions && expected.prompt == real.prompt &&
           expected.schema == real.schema;
}

// What is expected from a settled beginning of the transcript must be what the summary of the
// whole call sends: complete requests exactly, the open one as a beginning of its prompt.
TEST(CallSummarizerTest, ExpectedRequestsAreTheRealOnesAsFarAsTheSettledTextTells) {
    // Three lines of 1,500 characters fill a chunk, so seven lines make three sections.
    std::vector<TranscriptSegment> longCall;
    for (int i = 0; i < 7; ++i) {
        longCall.push_back(i % 2 == 0 ? local(i, std::string(1495, static_cast<char>('a' + i)))
                                      : remote(i, std::string(1487, static_cast<char>('a' + i))));
    }
    SimulatedLanguageModel model;
    CallSummarizer::summarize(model, longCall);
    const auto real = model.requests();
    ASSERT_EQ(real.size(), 4U);

    for (std::size_t settled = 4; settled <= longCall.size(); ++settled) {
        SCOPED_TRACE(settled);
        const auto expected = CallSummarizer::expectedRequests(
            model, std::vector<TranscriptSegment>(longCall.begin(), longCall.begin() + settled));
        ASSERT_EQ(expected.size(), (settled + 2) / 3);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(expected[i].complete, i + 1 < expected.size());
            auto beginning = real[i].request;
            beginning.prompt.resize(std::min(beginning.prompt.size(), expected[i].prompt.size()));
            EXPECT_TRUE(
                sameRequest(expected[i], expected[i].complete ? real[i].request : beginning));
        }
    }

    const std::vector<TranscriptSegment> shortCall{local(0, "Guten Tag."), remote(1, "Hallo.")};
    SimulatedLanguageModel shortModel;
    CallSummarizer::summarize(shortModel, shortCall);
    const auto expected = CallSummarizer::expectedRequests(shortModel, {shortCall[0]});
    ASSERT_EQ(expected.size(), 1U);
    EXPECT_FALSE(expected[0].complete);
    auto beginning = shortModel.requests().at(0).request;
    beginning.prompt.resize(expected[0].prompt.size());
    EXPECT_TRUE(sameRequest(expected[0], beginning));
    EXPECT_TRUE(CallSummarizer::expectedRequests(shortModel, {}).empty());
}

// An engine that made some answers ahead: those the simulated model gives the same requests.
class AnsweredAhead : public SimulatedLanguageModel {
  public:
    void answerAhead(const SimulatedLanguageModelRequest& request, GeneratedContent answer) {
        ahead_.emplace_back(request.request.prompt, std::move(answer));
    }
    std::optional<GeneratedContent> answerMadeAhead(const SummaryRequest& request) const override {
        for (const auto& [prompt, answer] : ahead_) {
            if (request.complete && request.prompt == prompt) {
                return answer;
            }
        }
        return std::nullopt;
    }

  private:
    std::vector<std::pair<std::string, GeneratedContent>> ahead_;
};

// The merge quotes the section answers, so it can be expected only as far as they were made
// ahead in order; then it must be a beginning of the merge the summary sends.
TEST(CallSummarizerTest, MergeIsExpectedAsFarAsTheSectionAnswersWereMadeAhead) {
    // A line of 6,000 characters fills a chunk.
    const std::vector<TranscriptSegment> fourChunks{
        local(0, std::string(5995, 'a')), remote(1, std::string(5987, 'b')),
        local(2, std::string(5995, 'c')), remote(3, "Tschüss.")};
    const std::vector<Json> answers{
        answer("Eins", {"a"}, {}, false, ""), answer("Zwei", {}, {"t"}, true, "Rückruf morgen"),
        answer("Drei", {}, {}, false, ""), answer("Ganz", {}, {}, false, "")};
    SimulatedLanguageModel model;
    model.setAnswers(answers);
    CallSummarizer::summarize(model, fourChunks);
    const auto real = model.requests();
    ASSERT_EQ(real.size(), 5U);
    const std::string& merge = real[4].request.prompt;
    const std::string afterTwo = merge.substr(0, merge.find("Abschnitt 3: "));

    struct Case {
        const char* name;
        std::vector<std::size_t> madeAhead;  // sections (from 0) with an answer made ahead
        std::string expectedMerge;           // empty: no merge expected
        bool unusableAnswers = false;        // answers that lack fields
    };
    const std::vector<Case> cases{
        {"none made ahead", {}, ""},
        {"the first made ahead", {0}, merge.substr(0, merge.find("Abschnitt 2: "))},
        {"the first two made ahead", {0, 1}, afterTwo},
        {"all but the open last one made ahead",
         {0, 1, 2},
         merge.substr(0, merge.find("Abschnitt 4: "))},
        {"a gap before the second", {1, 2}, ""},
        {"an answer the summary cannot use", {0}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnsweredAhead engine;
        for (const auto section : c.madeAhead) {
            const Json made = c.unusableAnswers ? Json{{"concern", "x"}} : answers[section];
            engine.answerAhead(real[section], GeneratedContent::parse(made.dump()));
        }
        const auto expected = CallSummarizer::expectedRequests(engine, fourChunks);
        ASSERT_EQ(expected.size(), c.expectedMerge.empty() ? 4U : 5U);
        if (c.expectedMerge.empty()) {
            continue;
        }
        EXPECT_FALSE(expected[4].complete);
        auto beginning = real[4].request;
        beginning.prompt = c.expectedMerge;
        EXPECT_TRUE(sameRequest(expected[4], beginning)) << expected[4].prompt;
    }
    EXPECT_TRUE(afterTwo.ends_with("Rückruf morgen\n\n"));
}

}  // namespace
}  // namespace transcriber
