#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/llama/LlamaEngine.h"
#include "summary/llama/LlamaGeneration.h"
#include "summary/llama/SchemaDescription.h"
#include "summary/llama/SchemaGrammar.h"
#include "tests/llama/LlamaTestModel.h"

namespace transcriber {
namespace {

// A call whose words repeat, so that the answer finds n-grams of the prompt to draft from.
const std::string callPrompt =
    "Fasse dieses Telefonat zusammen:\n\n"
    "Sie: Guten Tag, ich rufe wegen der Rechnung vom März an, die Rechnung vom März ist zu hoch.\n"
    "Gegenstelle: Die Rechnung vom März prüfe ich, ich schicke Ihnen bis Freitag eine Gutschrift "
    "und rufe Sie danach zurück.\n"
    "Sie: Gut, dann warte ich auf die Gutschrift und auf Ihren Rückruf am Freitag.";

class LlamaDraftingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Q4_0 weights: llama.cpp's CPU kernels for them give one token the same numbers alone as
        // in a batch. F16 and F32 weights do not (llama.cpp multiplies batches of two or more
        // tokens with other kernels), so there a draft can change the last bits of the logits.
        testModel_ = std::make_unique<LlamaTestModel>(
            *llamaModelShape("test"), std::vector<std::string>{}, LlamaWeightType::q4_0);
        silenceLlamaLogs();
        llama_backend_init();
        model_ = std::make_unique<LlamaModel>(testModel_->file());
    }
    static void TearDownTestSuite() {
        model_.reset();
        testModel_.reset();
    }

    static GeneratedText answer(double temperature, std::uint32_t seed, DraftSettings drafts) {
        const auto schema = CallSummaryDraft::generationSchema();
        GenerationRequest request;
        request.systemText =
            std::string(CallSummarizer::instructions) + "\n\n" + schemaDescription(schema);
        request.userText = callPrompt;
        request.grammar = schemaGrammar(schema, 80, 3);
        request.maximumResponseTokens = 400;
        request.temperature = temperature;
        request.topK = 40;
        request.seed = seed;
        request.contextLimit = 4096;
        request.drafts = drafts;
        PromptCache cache(0);  // every run evaluates its whole prompt
        return generate(*model_, cache, request);
    }

    static std::unique_ptr<LlamaTestModel> testModel_;
    static std::unique_ptr<LlamaModel> model_;
};

std::unique_ptr<LlamaTestModel> LlamaDraftingTest::testModel_;
std::unique_ptr<LlamaModel> LlamaDraftingTest::model_;

// Drafts only decide how many tokens one evaluation covers: greedy and seeded answers must be
// byte for byte those of plain decoding, with each kind of draft alone and both together, and
// the drafts must really have been verified (some kept, some rejected).
TEST_F(LlamaDraftingTest, DraftedAnswersEqualPlainDecoding) {
    const DraftSettings plain{false, false, 8};
    const DraftSettings variants[] = {
        {true, false, 8}, {false, true, 8}, {true, true, 8}, {true, true, 2}};
    struct Sampling {
        double temperature;
        std::uint32_t seed;
    };
    for (const auto sampling : {Sampling{0.0, 1}, Sampling{0.3, 7}, Sampling{1.0, 11}}) {
        const auto expected = answer(sampling.temperature, sampling.seed, plain);
        EXPECT_EQ(expected.statistics.draftedTokens, 0U);
        std::size_t drafted = 0;
        std::size_t accepted = 0;
        for (const auto& drafts : variants) {
            SCOPED_TRACE(testing::Message()
                         << "temperature " << sampling.temperature << ", forced text "
                         << drafts.forcedText << ", lookup " << drafts.promptLookup
                         << ", longest draft " << drafts.longestDraft);
            const auto sped = answer(sampling.temperature, sampling.seed, drafts);
            EXPECT_EQ(sped.text, expected.text);
            EXPECT_EQ(sped.statistics.generatedTokens, expected.statistics.generatedTokens);
            drafted += sped.statistics.draftedTokens;
            accepted += sped.statistics.acceptedTokens;
        }
        EXPECT_GT(accepted, 0U);
        EXPECT_LT(accepted, drafted);
    }
}

}  // namespace
}  // namespace transcriber
