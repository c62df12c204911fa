/*
 * Checks what LlamaSummaryEngine reports about a model file before any request is made. One small
 * model is written for the whole suite, and damaged variants are placed in its folder, so they
 * disappear with it. Each check builds a new engine and asks for its unavailability, where an
 * empty optional means ready.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "summary/llama/LlamaSummaryEngine.h"
#include "tests/llama/LlamaTestModel.h"

namespace transcriber {
namespace {

using Reason = SummaryUnavailable;
using Availability = std::optional<SummaryUnavailable>;

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before an engine looks at it.
    std::ofstream(file, std::ios::binary) << bytes;
}

// The first `keep` bytes of a model file, as an interrupted copy leaves it.
void truncatedCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::uintmax_t keep) {
    // Works on a copy because the suite's model must stay whole for the "complete" case and for
    // other tests.
    std::filesystem::copy_file(from, to);
    std::filesystem::resize_file(to, keep);
}

class LlamaAvailabilityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { model_ = std::make_unique<LlamaTestModel>(); }
    static void TearDownTestSuite() { model_.reset(); }

    static Availability availabilityOf(const std::filesystem::path& file,
                                       LlamaSettings settings = {}) {
        return LlamaSummaryEngine(file, settings).unavailability();
    }

    static std::unique_ptr<LlamaTestModel> model_;
};

std::unique_ptr<LlamaTestModel> LlamaAvailabilityTest::model_;

TEST_F(LlamaAvailabilityTest, OnlyACompleteReadableModelFileIsReady) {
    const auto& folder = model_->folder();
    const auto size = std::filesystem::file_size(model_->file());
    writeFile(folder / "text.gguf", "kein Modell");
    writeFile(folder / "empty.gguf", "");
    truncatedCopy(model_->file(), folder / "header-only.gguf", 4096);
    // Cutting a single byte leaves the header intact, so noticing this takes more than reading the
    // header.
    truncatedCopy(model_->file(), folder / "one-byte-short.gguf", size - 1);

    const Availability notReady = Reason::modelNotReady;
    const struct {
        const char* name;
        std::filesystem::path file;
        Availability expected;
    } cases[] = {
        {"missing", folder / "missing.gguf", notReady},
        {"folder", folder, notReady},
        {"not GGUF", folder / "text.gguf", notReady},
        {"empty", folder / "empty.gguf", notReady},
        {"cut inside the header", folder / "header-only.gguf", notReady},
        {"last byte missing", folder / "one-byte-short.gguf", notReady},
        {"complete", model_->file(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(availabilityOf(c.file), c.expected) << c.name;
    }
}

// A model whose context needs more memory than the machine has cannot run here, and the check
// must say so before anything is loaded.
TEST_F(LlamaAvailabilityTest, ContextBeyondTheMachinesMemoryMakesTheDeviceIneligible) {
    auto shape = *llamaModelShape("test");
    shape.contextLength = 1LL << 30;
    const LlamaTestModel longContext(shape);
    LlamaSettings settings;
    // The file allows a context of 2^30 tokens, and here the settings also ask for it. With
    // default settings the same file is ready, so the long context a model declares does not rule
    // it out by itself.
    settings.contextTokens = 1 << 30;
    EXPECT_EQ(availabilityOf(longContext.file(), settings), Reason::deviceNotEligible);
    EXPECT_EQ(availabilityOf(longContext.file()), std::nullopt);
}

}  // namespace
}  // namespace transcriber
