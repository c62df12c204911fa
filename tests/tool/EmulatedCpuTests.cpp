// The production build on processors older than the build machine, emulated with qemu-user: one
// without AVX2 (Nehalem: SSE4.2) and the baseline x86-64 (qemu64). The tool must pick a CPU
// variant that runs there, report the dictation recogniser instead of the general one, and run a
// whole call to its end, never dying of an illegal instruction.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/tool/ToolProcess.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* cpuModels[] = {"Nehalem", "qemu64"};

TEST(EmulatedCpu, CapabilitiesNameDictationWhereTheGeneralRecogniserCannotKeepUp) {
    const fs::path home = fs::path(::testing::TempDir()) / "transcriber-emulated-home";
    fs::create_directories(home);
    for (const char* cpu : cpuModels) {
        SCOPED_TRACE(cpu);
        ToolProcess tool(QEMU, {"-cpu", cpu, TRANSCRIBER_TOOL, "--capabilities"},
                         {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                          "XDG_DATA_DIRS=" + (home / "system").string()});
        const auto outcome = tool.finish(false, std::chrono::seconds(120));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_EQ(outcome.lines.size(), 1U);
        EXPECT_EQ(json::parse(outcome.lines[0]), (json{{"transcription", "needsDownload"},
                                                       {"engine", "dictation"},
                                                       {"summary", "modelNotReady"}}));
    }
}

// One short utterance per side on a random-weight model of the smallest shape: emulation runs the
// engine many times slower (a whole call took one to two minutes here under load), and the first
// final decode on random weights goes through every temperature-fallback pass. The limit leaves
// room for a machine busier still.
TEST(EmulatedCpu, WholeCallOnDictationEndsWithDone) {
    const std::vector<float> samples = recordingWithPauses({"Guten Tag."}, 1.0).samples;
    const std::string speech = pcm(samples, 0, samples.size());
    for (const char* cpu : cpuModels) {
        SCOPED_TRACE(cpu);
        ToolProcess tool(QEMU, {"-cpu", cpu, TRANSCRIBER_TOOL_ENGINE_TEST, "--rate", "16000"},
                         {"TRANSCRIBER_TEST_WHISPER_MODEL=" DICTATION_TEST_MODEL,
                          "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL});
        const auto ready = tool.readLine(std::chrono::seconds(120));
        ASSERT_TRUE(ready);
        EXPECT_EQ(json::parse(*ready), (json{{"type", "ready"}, {"engine", "dictation"}}));
        ASSERT_TRUE(tool.write(frame('L', speech) + frame('R', speech) +
                               frame('E', R"({"noticeSeconds":0})")));
        const auto outcome = tool.finish(true, std::chrono::seconds(480));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_FALSE(outcome.lines.empty());
        const json done = json::parse(outcome.lines.back());
        EXPECT_EQ(done.at("type"), "done");
        EXPECT_EQ(done.at("engine"), "dictation");
    }
}

}  // namespace
}  // namespace transcriber::testing
