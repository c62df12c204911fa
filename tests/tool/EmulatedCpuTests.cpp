// The production build on processors other than the build machine's, emulated with qemu-user
// (ToolProcess starts every program through the emulator this test is built with; QEMU_CPU picks
// the processor). On x86-64: one without AVX2 (Nehalem: SSE4.2) and the baseline x86-64 (qemu64).
// On 64-bit ARM (a cross build, scripts/cross-check): a Cortex-A53 (ARMv8.0, no dot-product
// instructions, as in a Raspberry Pi 3), a Cortex-A76 (ARMv8.2 with dot products and 16-bit
// floats, as in a Raspberry Pi 5) and qemu's most capable processor (SVE2, SME). The tool must
// load the CPU variant made for the processor, name the recogniser the capability rule gives it
// and run a whole call to its end, never dying of an illegal instruction.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/tool/ToolProcess.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct EmulatedCpu {
    const char* model;    // qemu's name
    const char* variant;  // of ggml's CPU backend the loader must choose
    const char* engine;   // the recogniser the capability rule gives it
    bool wholeCall;       // whether a whole call runs on it (each takes minutes emulated)
};

#if defined(__aarch64__)
constexpr EmulatedCpu cpus[] = {{"cortex-a53", "armv8.0_1", "dictation", true},
                                {"cortex-a76", "armv8.2_2", "speech", true},
                                {"max", "armv9.2_2", "speech", false}};
#else
constexpr EmulatedCpu cpus[] = {{"Nehalem", "sse42", "dictation", true},
                                {"qemu64", "x64", "dictation", true}};
#endif

std::string processorSetting(const EmulatedCpu& cpu) {
    return std::string("QEMU_CPU=") + cpu.model;
}

TEST(EmulatedCpu, LoaderChoosesTheVariantMadeForTheProcessor) {
    for (const EmulatedCpu& cpu : cpus) {
        SCOPED_TRACE(cpu.model);
        ToolProcess probe(CPU_BACKEND_PROBE, {}, {processorSetting(cpu)});
        const auto outcome = probe.finish(false, std::chrono::seconds(120));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_EQ(outcome.lines.size(), 1U);
        EXPECT_EQ(json::parse(outcome.lines[0]).at("variant"), cpu.variant);
    }
}

TEST(EmulatedCpu, CapabilitiesNameTheRecogniserTheRuleGives) {
    const fs::path home = fs::path(::testing::TempDir()) / "transcriber-emulated-home";
    fs::create_directories(home);
    for (const EmulatedCpu& cpu : cpus) {
        SCOPED_TRACE(cpu.model);
        ToolProcess tool(TRANSCRIBER_TOOL, {"--capabilities"},
                         {processorSetting(cpu), "HOME=" + home.string(),
                          "XDG_DATA_HOME=" + (home / "data").string(),
                          "XDG_DATA_DIRS=" + (home / "system").string()});
        const auto outcome = tool.finish(false, std::chrono::seconds(120));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_EQ(outcome.lines.size(), 1U);
        EXPECT_EQ(json::parse(outcome.lines[0]), (json{{"transcription", "needsDownload"},
                                                       {"engine", cpu.engine},
                                                       {"summary", "modelNotReady"}}));
    }
}

// One short utterance per side on a random-weight model of the smallest shape: emulation runs the
// engine many times slower (a whole call took one to two minutes here under load), and the first
// final decode on random weights goes through every temperature-fallback pass. The limit leaves
// room for a machine busier still.
TEST(EmulatedCpu, WholeCallEndsWithDone) {
    const std::vector<float> samples = recordingWithPauses({"Guten Tag."}, 1.0).samples;
    const std::string speech = pcm(samples, 0, samples.size());
    for (const EmulatedCpu& cpu : cpus) {
        if (!cpu.wholeCall) {
            continue;
        }
        SCOPED_TRACE(cpu.model);
        ToolProcess tool(
            TRANSCRIBER_TOOL_ENGINE_TEST, {"--rate", "16000"},
            {processorSetting(cpu), "TRANSCRIBER_TEST_WHISPER_MODEL=" DICTATION_TEST_MODEL,
             "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL});
        const auto ready = tool.readLine(std::chrono::seconds(120));
        ASSERT_TRUE(ready);
        EXPECT_EQ(json::parse(*ready), (json{{"type", "ready"}, {"engine", cpu.engine}}));
        ASSERT_TRUE(tool.write(frame('L', speech) + frame('R', speech) +
                               frame('E', R"({"noticeSeconds":0})")));
        const auto outcome = tool.finish(true, std::chrono::seconds(480));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_FALSE(outcome.lines.empty());
        const json done = json::parse(outcome.lines.back());
        EXPECT_EQ(done.at("type"), "done");
        EXPECT_EQ(done.at("engine"), cpu.engine);
    }
}

}  // namespace
}  // namespace transcriber::testing
