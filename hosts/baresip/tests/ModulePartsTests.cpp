// The module's parts without baresip: the version found in baresip's core, the ring, the call
// note, and how the tool is started and ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "hosts/baresip/BaresipVersion.h"
#include "hosts/baresip/CallNote.h"
#include "hosts/baresip/SampleRing.h"
#include "hosts/baresip/ToolChild.h"

namespace transcribe {
namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

TEST(BaresipVersion, IsTheCoreVersionTextAndNothingLikeIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc\0baresip 1.0.0\0def"s, "1.0.0"},
        {"\0baresip v%s\0baresip 2.0.1\0"s, "2.0.1"},
        {"baresip v1.0.0 (x86_64/linux)\0"s, ""},  // the banner, not the core's text
        {"baresip 1.0.0 is great\0"s, ""},
        {"\0baresip .1\0"s, ""},
        {"no version here"s, ""},
    };
    for (const auto& [bytes, version] : cases) {
        EXPECT_EQ(baresipVersionIn(bytes), version) << bytes;
    }
}

TEST(SampleRing, MixesDownWrapsAroundAndDropsWholeFramesThatDoNotFit) {
    SampleRing ring(6);
    const int16_t stereo[] = {100, 300, -50, -150, 7, 8};
    ring.push(stereo, 3, 2);
    int16_t out[8] = {};
    ASSERT_EQ(ring.pop(out, 2), 2u);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], -100);

    const int16_t mono[] = {1, 2, 3, 4, 5};
    ring.push(mono, 5, 1);  // 1 + 5 = 6: fits exactly, across the end of the storage
    ring.push(mono, 1, 1);  // full: dropped
    EXPECT_EQ(ring.droppedSamples(), 1u);
    ASSERT_EQ(ring.pop(out, 8), 6u);
    EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{7, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ring.readable(), 0u);
}

TEST(CallNote, HasWhoWhenHowLongTheSummaryAndTheTranscript) {
    const auto done = nlohmann::json::parse(R"({"type":"done","summaryStatus":"done",
        "summary":{"concern":"Rechnung vom März","agreements":["Gutschrift"],"todos":[],
                   "callbackNeeded":true,"callbackNote":"Morgen früh"},
        "segments":[{"speaker":"local","start":0.5,"end":2,"text":"Guten Tag."},
                    {"speaker":"remote","start":65.9,"end":67,"text":"Gern."}]})");
    const std::string note = renderCallNote(CallFacts{"sip:anna@example.org", 0, 125.2}, done);
    for (const char* part :
         {"# Gesprächsnotiz", "**Gesprächspartner:** sip:anna@example.org", "**Dauer:** 2:05",
          "## Anliegen\n\nRechnung vom März", "## Vereinbarungen\n\n- Gutschrift",
          "## Aufgaben\n\nKeine.", "## Rückruf\n\nJa: Morgen früh",
          "- **0:00 Sie:** Guten Tag.\n- **1:05 Gegenstelle:** Gern.\n"}) {
        EXPECT_NE(note.find(part), std::string::npos) << part << "\n" << note;
    }
}

TEST(CallNote, SaysWhyThereIsNoSummaryAndSurvivesMistypedFields) {
    const auto done = nlohmann::json::parse(R"({"summaryStatus":"unavailable",
        "summaryError":"modelNotReady","segments":[{"speaker":1,"start":"x"},3]})");
    const std::string note = renderCallNote(CallFacts{"peer", 0, 3}, done);
    EXPECT_NE(note.find("das Sprachmodell ist nicht verfügbar.\n(modelNotReady)"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("- **0:00 Gegenstelle:** \n"), std::string::npos) << note;
    EXPECT_EQ(clockTime(3725), "1:02:05");
}

std::string outputOf(ToolChild& child) {
    std::string text;
    char buffer[256];
    for (size_t count; (count = child.read(buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, count);
    }
    return text;
}

// The tool must not inherit the host's descriptors (SIP and RTP sockets): only its three
// standard descriptors are open in it, whatever the host has open without close-on-exec.
TEST(ToolChild, StartsWithOnlyTheStandardDescriptors) {
    const int inherited = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(inherited, 3);
    ToolChild child = ToolChild::start("/bin/sh", {"-c", "ls /proc/$$/fd"});
    ::close(inherited);
    ASSERT_TRUE(child.running()) << child.startError();
    EXPECT_EQ(outputOf(child), "0\n1\n2\n");
    EXPECT_EQ(child.reap(Clock::now() + std::chrono::seconds(5)), "exit status 0");
}

TEST(ToolChild, MissingProgramIsAStartError) {
    ToolChild child = ToolChild::start("/nonexistent/transcriber-tool", {});
    EXPECT_FALSE(child.running());
    EXPECT_NE(child.startError(), "");
}

TEST(ToolChild, WritingToAToolThatHasGoneFailsWithoutSignal) {
    ToolChild child = ToolChild::start("/bin/true", {});
    ASSERT_TRUE(child.running());
    EXPECT_EQ(child.reap(Clock::now() + std::chrono::seconds(5)), "exit status 0");
    const std::string frame(1000, 'x');
    EXPECT_EQ(child.writeSome(frame.data(), frame.size()), -1);
}

TEST(ToolChild, IsKilledWhenItOutlivesTheDeadlineAndIsAlwaysReaped) {
    ToolChild child = ToolChild::start("/bin/sleep", {"30"});
    ASSERT_TRUE(child.running());
    const auto started = Clock::now();
    EXPECT_EQ(child.reap(started + std::chrono::milliseconds(200)), "killed after the timeout");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(child.running());
}

}  // namespace
}  // namespace transcribe
