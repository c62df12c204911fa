#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/llama/LlamaLanguageModelPlatform.h"
#include "tests/llama/LlamaTestModel.h"
#include "transcript/DescribedError.h"
#include "transcript/Utf8Text.h"

namespace transcriber {
namespace {

const std::string callPrompt =
    "Fasse dieses Telefonat zusammen:\n\n"
    "Sie: Guten Tag, ich rufe wegen der Rechnung vom März an.\n"
    "Gegenstelle: Ich schicke Ihnen bis Freitag eine Gutschrift und rufe Sie danach zurück.";

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

GenerationOptions seeded(std::uint64_t seed, double temperature) {
    GenerationOptions options;
    options.sampling = SamplingMode{SamplingMode::Kind::randomTop, 40, 0.0, seed};
    options.temperature = temperature;
    return options;
}

GenerationOptions greedy() {
    GenerationOptions options;
    options.sampling = SamplingMode{SamplingMode::Kind::greedy, 0, 0.0, std::nullopt};
    return options;
}

// One thread: the test model is tiny, and on a busy machine more threads mostly wait for each
// other.
LlamaSettings testSettings() {
    LlamaSettings settings;
    settings.threads = 1;
    return settings;
}

CallSummaryDraft ask(LanguageModelPlatform& platform, const std::string& prompt,
                     const GenerationOptions& options) {
    auto session = platform.defaultModel()->makeSession(std::string(CallSummarizer::instructions));
    return session->respond<CallSummaryDraft>(prompt, true, options).content;
}

std::string failureOf(LanguageModelPlatform& platform, const std::string& prompt,
                      const GenerationOptions& options) {
    try {
        ask(platform, prompt, options);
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
    const auto settings = testSettings();
    LlamaLanguageModelPlatform platform(model_->file(), settings);
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto draft = ask(platform, callPrompt, seeded(seed, 1.0));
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
    LlamaLanguageModelPlatform platform(model_->file(), testSettings());
    auto options = seeded(1, 1.0);
    options.maximumResponseTokens = 5;
    EXPECT_EQ(failureOf(platform, callPrompt, options),
              "Die Antwort des Sprachmodells wurde an der Längengrenze abgeschnitten.");
}

TEST_F(LlamaLanguageModelTest, PromptBeyondTheContextFailsWithItsGermanDescription) {
    auto settings = testSettings();
    settings.contextTokens = 512;
    LlamaLanguageModelPlatform platform(model_->file(), settings);
    std::string longCall = "Fasse dieses Telefonat zusammen:\n\n";
    for (int line = 0; line < 200; ++line) {
        longCall += "Sie: Ich brauche die Unterlagen bis nächsten Dienstag.\n";
    }
    EXPECT_EQ(failureOf(platform, longCall, greedy()),
              "Der Text ist zu lang für das Kontextfenster des Sprachmodells.");
}

// The evaluated opening (instructions and schema) is restored into the next request's fresh
// context. That request must answer exactly as it would on a platform that never saw the first
// request's call text, and the opening must actually have been reused.
TEST_F(LlamaLanguageModelTest, ReusedOpeningLeaksNothingFromTheRequestBefore) {
    const std::string otherCall =
        "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\n"
        "Gegenstelle: Die Lieferung kommt erst im Juni.";

    LlamaLanguageModelPlatform shared(model_->file(), testSettings());
    ask(shared, otherCall, seeded(3, 1.0));
    const auto afterOther = ask(shared, callPrompt, seeded(7, 1.0));
    const auto requests = shared.requestStatistics();

    LlamaLanguageModelPlatform fresh(model_->file(), testSettings());
    const auto alone = ask(fresh, callPrompt, seeded(7, 1.0));

    EXPECT_EQ(afterOther, alone);
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].reusedTokens, 0U);
    EXPECT_GT(requests[1].reusedTokens, 0U);
    EXPECT_EQ(fresh.requestStatistics().at(0).reusedTokens, 0U);
}

// The opening evaluated in one call is kept on disk and restored by the next call's platform, which
// must answer exactly as without it. A stored state that no longer checks out is evaluated again.
TEST_F(LlamaLanguageModelTest, AnOpeningKeptOnDiskServesTheNextCallAndChangesNoAnswer) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("llama-openings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    auto settings = testSettings();
    settings.openingDirectory = directory;
    const auto call = [&] {
        LlamaLanguageModelPlatform platform(model_->file(), settings);
        const auto answer = ask(platform, callPrompt, seeded(7, 1.0));
        return std::pair{answer, platform.requestStatistics().at(0).reusedTokens};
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
