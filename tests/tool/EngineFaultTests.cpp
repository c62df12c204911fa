// The tool's own main and driver on the real engines, on a machine that is short of memory or
// whose model file went bad on disk. Whatever fails, the host must see the protocol's own ending:
// a "done" line and status 0, or one German "error" line and status 1. Never a signal, never a
// byte on standard error, never a line that is not JSON. The recogniser is generated in the shape
// and weight type of the pinned one, so memory runs short where it would in production.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/tool/ToolProcess.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber::testing {
namespace {

using nlohmann::json;

// The models a call uses; the recogniser is a copy of its own, so a test may spoil it. The folder
// is this process's own: ctest runs the cases of one suite as parallel processes.
class CallModels {
  public:
    explicit CallModels(const std::string& name)
        : folder_(std::filesystem::path(::testing::TempDir()) /
                  (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(GENERATED_WHISPER_MODEL, recogniser());
    }
    ~CallModels() { std::filesystem::remove_all(folder_); }

    std::filesystem::path recogniser() const { return folder_ / "recogniser.bin"; }

    std::vector<std::string> environment() const {
        return {"TRANSCRIBER_TEST_WHISPER_MODEL=" + recogniser().string(),
                "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL,
                "TRANSCRIBER_TEST_LLAMA_MODEL=" GENERATED_LLAMA_MODEL};
    }

  private:
    std::filesystem::path folder_;
};

// A short call: one sentence on each side, so both sides decode and a summary is asked for.
const std::string& callInput() {
    static const std::string input = [] {
        const std::vector<float> samples =
            recordingWithPauses({"Guten Tag, ich rufe wegen meiner Rechnung an."}, 0.5).samples;
        const std::string speech = pcmFromFloats(samples, 0, samples.size());
        const std::size_t frameBytes = 640;  // 20 ms at 16 kHz
        std::string bytes;
        for (std::size_t at = 0; at < speech.size(); at += frameBytes) {
            bytes += frame('L', speech.substr(at, frameBytes));
            bytes += frame('R', speech.substr(at, frameBytes));
        }
        return bytes + frame('E', R"({"noticeSeconds":0})");
    }();
    return input;
}

// The tool started the way `ulimit -v` does it: the shell lowers RLIMIT_AS for itself and then
// becomes the tool, which inherits the limit. No limit when megabytes is 0.
ToolProcess startTool(const CallModels& models, std::vector<std::string> arguments, int megabytes) {
    if (megabytes == 0) {
        return ToolProcess(TRANSCRIBER_TOOL_ENGINE_TEST, arguments, models.environment());
    }
    std::vector<std::string> shell{
        "-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$0\" \"$@\"",
        TRANSCRIBER_TOOL_ENGINE_TEST};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return ToolProcess("/bin/sh", shell, models.environment());
}

std::vector<json> parsedLines(const ToolProcess::Outcome& outcome) {
    std::vector<json> events;
    for (const std::string& line : outcome.lines) {
        const json event = json::parse(line, nullptr, false);
        EXPECT_TRUE(event.is_object()) << "not a JSON line: " << line;
        events.push_back(event);
    }
    return events;
}

bool isError(const json& event) { return event.is_object() && event.value("type", "") == "error"; }

// Exit 1 with exactly one "error" line, the last, whose message is non-empty German text.
void expectOneErrorLast(const std::vector<json>& events) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), isError), 1);
    const json& last = events.back();
    ASSERT_TRUE(isError(last)) << last.dump();
    EXPECT_EQ(last.size(), 2U) << last.dump();
    ASSERT_TRUE(last.contains("message") && last["message"].is_string()) << last.dump();
    const std::string message = last["message"].get<std::string>();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("GGML"), std::string::npos) << message;
}

// The rules of a call's ending: status 0 with "done" last, or status 1 with one "error" last.
void expectCallEndsCleanly(const ToolProcess::Outcome& outcome) {
    EXPECT_EQ(outcome.standardError, "");
    const std::vector<json> events = parsedLines(outcome);
    ASSERT_TRUE(outcome.exitStatus == 0 || outcome.exitStatus == 1)
        << "status " << outcome.exitStatus << " (-1: killed by a signal or hung)";
    if (outcome.exitStatus == 1) {
        expectOneErrorLast(events);
        return;
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value("type", ""), "done") << events.back().dump();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), isError), 0);
}

ToolProcess::Outcome runCall(const CallModels& models, int megabytes) {
    ToolProcess tool = startTool(models, {"--rate", "16000"}, megabytes);
    // The tool may die before it reads everything; what it wrote still counts.
    tool.write(callInput());
    // Generous: a random-weight model sends every final through all temperature-fallback passes.
    return tool.finish(true, std::chrono::seconds(600));
}

class UnderAddressSpaceLimit : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
#endif
#ifdef TRANSCRIBER_TEST_EMULATOR
        GTEST_SKIP() << "emulated, the limit would bind the emulator, which maps the whole "
                        "program's address space and its own code";
#endif
    }
    static void SetUpTestSuite() { models_ = new CallModels("engine-faults-limits"); }
    static void TearDownTestSuite() {
        delete models_;
        models_ = nullptr;
    }
    static CallModels* models_;
};

CallModels* UnderAddressSpaceLimit::models_ = nullptr;

TEST_P(UnderAddressSpaceLimit, CallEndsWithDoneOrOneErrorLine) {
    expectCallEndsCleanly(runCall(*models_, GetParam()));
}

TEST_P(UnderAddressSpaceLimit, CapabilitiesEndWithTheReportOrOneErrorLine) {
    ToolProcess tool = startTool(*models_, {"--capabilities"}, GetParam());
    const auto outcome = tool.finish(false, std::chrono::seconds(60));
    EXPECT_EQ(outcome.standardError, "");
    const std::vector<json> events = parsedLines(outcome);
    ASSERT_TRUE(outcome.exitStatus == 0 || outcome.exitStatus == 1)
        << "status " << outcome.exitStatus;
    if (outcome.exitStatus == 1) {
        expectOneErrorLast(events);
    } else {
        ASSERT_EQ(events.size(), 1U);
        EXPECT_TRUE(events[0].contains("transcription")) << events[0].dump();
    }
}

// Megabytes of address space: from too little to load the recogniser, through a side's decoding
// state that does not fit, to enough for speech but not for the summary, and enough for both.
INSTANTIATE_TEST_SUITE_P(Megabytes, UnderAddressSpaceLimit,
                         ::testing::Values(150, 200, 300, 400, 600, 800, 1000, 1600, 2000, 2400),
                         [](const auto& limit) { return std::to_string(limit.param) + "MB"; });

// Bytes of the whisper model's header that went bad on disk. The store's verification record
// vouches for a file whose size and modification time did not change, so the tool first notices
// when the engine reads the header.
struct HeaderRot {
    const char* name;
    std::streamoff offset;  // from the start of the file
    std::vector<unsigned char> bytes;

    friend void PrintTo(const HeaderRot& rot, std::ostream* out) { *out << rot.name; }
};

class RottedWhisperHeader : public ::testing::TestWithParam<HeaderRot> {};

TEST_P(RottedWhisperHeader, CallEndsWithOneErrorLine) {
    const HeaderRot& rot = GetParam();
    const CallModels models(std::string("engine-faults-rot-") + rot.name);
    {
        std::fstream file(models.recogniser(), std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(rot.offset);
        file.write(reinterpret_cast<const char*>(rot.bytes.data()),
                   static_cast<std::streamsize>(rot.bytes.size()));
        ASSERT_TRUE(file.flush());
    }
    const auto outcome = runCall(models, 0);
    EXPECT_EQ(outcome.exitStatus, 1);
    expectCallEndsCleanly(outcome);
}

// Header fields after the 4-byte magic, each 32-bit little-endian: vocabulary, audio context,
// audio width, audio heads, audio layers, text context, text width, text heads, text layers,
// mel bands, file type.
INSTANTIATE_TEST_SUITE_P(
    Fields, RottedWhisperHeader,
    ::testing::Values(HeaderRot{"AudioWidthHuge", 12, {0x00, 0x00, 0x00, 0x40}},
                      HeaderRot{"TextContextNegative", 24, {0xFF, 0xFF, 0xFF, 0xFF}},
                      HeaderRot{"EveryFieldInverted", 4, std::vector<unsigned char>(44, 0xFF)}),
    [](const auto& rot) { return std::string(rot.param.name); });

}  // namespace
}  // namespace transcriber::testing
