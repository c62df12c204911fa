#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/DescribedError.h"
#include "base/Utf8Text.h"
#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/llama/LlamaSummaryEngine.h"
#include "tests/llama/LlamaTestModel.h"

namespace transcriber {
namespace {

const std::string callPrompt =
    "Fasse dieses Telefonat zusammen:\n\n"
    "Sie: Guten Tag, ich rufe wegen der Rechnung vom März an.\n"
    "Gegenstelle: Ich schicke Ihnen bis Freitag eine Gutschrift und rufe Sie danach zurück.";

// Characters as the grammar counts them in the model's output. A random model can write an
// ill-formed sequence that the grammar takes as one character and the answer's repair turns into
// one U+FFFD per ill-formed part, so a run of U+FFFD counts once.
std::size_t characters(const std::string& text) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::size_t count = 0;
    bool afterReplacement = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, replacement.size(), replacement) == 0) {
            count += afterReplacement ? 0 : 1;
            afterReplacement = true;
            at += replacement.size() - 1;
        } else if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) {
            ++count;
            afterReplacement = false;
        }
    }
    return count;
}

// One thread: the test model is tiny, and on a busy machine more threads mostly wait for each
// other. Sampling among the 40 likeliest tokens at temperature 1 lets a random model write
// whatever the grammar allows.
LlamaSettings seeded(std::uint64_t seed) {
    LlamaSettings settings;
    settings.threads = 1;
    settings.seed = seed;
    settings.temperature = 1.0;
    settings.topK = 40;
    settings.topP = 1.0;
    return settings;
}

LlamaSettings greedy() {
    LlamaSettings settings;
    settings.threads = 1;
    settings.temperature = 0.0;
    return settings;
}

CallSummaryDraft ask(SummaryEngine& engine, const std::string& prompt) {
    return CallSummaryDraft(engine.respond(SummaryRequest{
        std::string(CallSummarizer::instructions), prompt, CallSummaryDraft::generationSchema()}));
}

std::string failureOf(SummaryEngine& engine, const std::string& prompt) {
    try {
        ask(engine, prompt);
    } catch (const DescribedError& error) {
        return error.what();
    }
    return "no failure";
}

class LlamaLanguageModelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { model_ = std::make_unique<LlamaTestModel>(); }
    static void TearDownTestSuite() { model_.reset(); }

    static std::unique_ptr<LlamaTestModel> model_;
};

std::unique_ptr<LlamaTestModel> LlamaLanguageModelTest::model_;

// A random model writes whatever the grammar lets through, so it probes the bounds: every answer
// must end on its own, parse into the draft and keep texts, lists and UTF-8 in shape.
TEST_F(LlamaLanguageModelTest, GrammarHoldsEveryAnswerToTheDraftWithinTheBounds) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto settings = seeded(seed);
        LlamaSummaryEngine engine(model_->file(), settings);
        const auto draft = ask(engine, callPrompt);
        std::vector<std::string> texts{draft.concern, draft.callbackNote};
        EXPECT_LE(draft.agreements.size(), static_cast<std::size_t>(settings.longestList));
        EXPECT_LE(draft.todos.size(), static_cast<std::size_t>(settings.longestList));
        texts.insert(texts.end(), draft.agreements.begin(), draft.agreements.end());
        texts.insert(texts.end(), draft.todos.begin(), draft.todos.end());
        for (const auto& text : texts) {
            EXPECT_LE(characters(text), static_cast<std::size_t>(settings.longestText));
            EXPECT_EQ(validUtf8(text), text);
        }
    }
}

TEST_F(LlamaLanguageModelTest, AnswerCutOffAtTheTokenCapFailsWithItsGermanDescription) {
    auto settings = seeded(1);
    settings.maximumResponseTokens = 5;
    LlamaSummaryEngine engine(model_->file(), settings);
    EXPECT_EQ(failureOf(engine, callPrompt),
              "Die Antwort des Sprachmodells wurde an der Längengrenze abgeschnitten.");
}

TEST_F(LlamaLanguageModelTest, PromptBeyondTheContextFailsWithItsGermanDescription) {
    auto settings = greedy();
    settings.contextTokens = 512;
    LlamaSummaryEngine engine(model_->file(), settings);
    std::string longCall = "Fasse dieses Telefonat zusammen:\n\n";
    for (int line = 0; line < 200; ++line) {
        longCall += "Sie: Ich brauche die Unterlagen bis nächsten Dienstag.\n";
    }
    EXPECT_EQ(failureOf(engine, longCall),
              "Der Text ist zu lang für das Kontextfenster des Sprachmodells.");
}

// The evaluated opening (instructions and schema) is restored into the next request's fresh
// context. That request must answer exactly as it would on an engine that never saw the first
// request's call text, and the opening must actually have been reused.
TEST_F(LlamaLanguageModelTest, ReusedOpeningLeaksNothingFromTheRequestBefore) {
    const std::string otherCall =
        "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\n"
        "Gegenstelle: Die Lieferung kommt erst im Juni.";

    LlamaSummaryEngine shared(model_->file(), seeded(7));
    ask(shared, otherCall);
    const auto afterOther = ask(shared, callPrompt);
    const auto requests = shared.requestStatistics();

    LlamaSummaryEngine fresh(model_->file(), seeded(7));
    const auto alone = ask(fresh, callPrompt);

    EXPECT_EQ(afterOther, alone);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].reusedTokens, 0U);
    EXPECT_GT(requests[1].reusedTokens, 0U);
    EXPECT_EQ(fresh.requestStatistics().at(0).reusedTokens, 0U);
}

// The opening evaluated in one call is kept on disk and restored by the next call's engine, which
// must answer exactly as without it. A stored state that no longer checks out is evaluated again.
TEST_F(LlamaLanguageModelTest, AnOpeningKeptOnDiskServesTheNextCallAndChangesNoAnswer) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("llama-openings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    auto settings = seeded(7);
    settings.openingDirectory = directory;
    const auto call = [&] {
        LlamaSummaryEngine engine(model_->file(), settings);
        const auto answer = ask(engine, callPrompt);
        return std::pair{answer, engine.requestStatistics().at(0).reusedTokens};
    };

    const auto [first, firstReused] = call();
    const auto [second, secondReused] = call();
    EXPECT_EQ(firstReused, 0U);
    EXPECT_GT(secondReused, 0U);
    EXPECT_EQ(second, first);

    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(entry.file_size() / 2));
        file.put('\x55');
    }
    const auto [third, thirdReused] = call();
    EXPECT_EQ(thirdReused, 0U);
    EXPECT_EQ(third, first);
    EXPECT_EQ(call().second, secondReused) << "the damaged state was stored again";
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace transcriber
