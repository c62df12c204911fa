// Real SIP calls over 127.0.0.1 between two baresip instances: the host under test loads the
// transcribe module, the peer is plain baresip and records what it receives (module sndfile).
// Both play German speech made by espeak-ng from a WAV file (module aufile); no player module
// is loaded. The tool is the simulated one behind a wrapper that copies its standard input to
// a file, so that the frames the module sent can be checked against the WAV files; fake tools
// written by the tests play the tool that fails. One call runs on the engine test tool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "hosts/baresip/tests/BaresipInstance.h"
#include "hosts/baresip/tests/CallAudio.h"

namespace loopback {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double tolerance = 0.3;  // seconds between where speech lies and where it arrives

const std::string localText = "Guten Tag, ich rufe wegen der Rechnung an.";
const std::string remoteText = "Gern, worum geht es denn genau?";

const std::string readyLine = R"({"engine":"speech","type":"ready"})";
const std::string localResult =
    R"({"end":3.0,"final":true,"speaker":"local","start":0.5,"text":"Guten Tag, ich rufe wegen der Rechnung an.","type":"result"})";
const std::string remoteResult =
    R"({"end":5.5,"final":true,"speaker":"remote","start":3.5,"text":"Gern, worum geht es denn genau?","type":"result"})";
const std::string doneLine =
    R"({"closedInput":false,"echoesRemoved":0,"engine":"speech","segments":[{"end":3.0,"speaker":"local","start":0.5,"text":"Guten Tag, ich rufe wegen der Rechnung an."},{"end":5.5,"speaker":"remote","start":3.5,"text":"Gern, worum geht es denn genau?"}],"summary":{"agreements":[],"callbackNeeded":false,"callbackNote":"","concern":"Simuliertes Gespräch.","todos":[]},"summaryStatus":"done","type":"done"})";

std::string readAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeExecutable(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<fs::path> filesEndingIn(const fs::path& folder, const std::string& ending) {
    std::vector<fs::path> found;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                found.push_back(entry.path());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void expectSpeechWhereItWasSaid(const Pcm& heard, const fs::path& said, const char* what) {
    const auto expected = speechSpan(readWav(said));
    const auto actual = speechSpan(heard);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(actual.has_value())
        << what << ": no speech in " << heard.samples.size() << " samples";
    EXPECT_NEAR(actual->start, expected->start, tolerance) << what;
    EXPECT_NEAR(actual->end, expected->end, tolerance) << what;
}

// The module built here, or the one named by TRANSCRIBE_MODULE_UNDER_TEST (the package check
// runs the table on the module installed from the Debian package).
fs::path moduleUnderTest() {
    const char* installed = std::getenv("TRANSCRIBE_MODULE_UNDER_TEST");
    return installed != nullptr && installed[0] != '\0' ? fs::path(installed)
                                                        : fs::path(TRANSCRIBE_MODULE);
}

struct Codec {
    const char* name;
    const char* accountCodecs;
    uint32_t rate;
};
void PrintTo(const Codec& codec, std::ostream* out) { *out << codec.name; }

class LoopbackCall : public ::testing::Test {
  protected:
    static void TearDownTestSuite() {
        if (!audio_.empty()) {
            fs::remove_all(audio_);
        }
    }

    void SetUp() override {
        if (baresipExecutable().empty() || baresipModuleFolder().empty()) {
            GTEST_SKIP() << "baresip is not installed";
        }
        // Made once per process, in a folder of its own: tests run in parallel processes. Made
        // here and not in SetUpTestSuite, whose failure gtest reports as skipped tests.
        if (audio_.empty()) {
            const fs::path folder =
                fs::path(::testing::TempDir()) / ("loopback-audio-" + std::to_string(::getpid()));
            fs::create_directories(folder);
            synthesise(localText, 0.5, 15, folder / "local.wav");
            synthesise(remoteText, 3.5, 15, folder / "remote.wav");
            audio_ = folder;
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '_');
        folder_ = fs::path(::testing::TempDir()) / ("loopback-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "captures");
        scenario_ = folder_ / "scenario.json";
        std::ofstream(scenario_) << R"({"speech":{
            "local":{"results":[{"text":")"
                                 << localText << R"(","start":0.5,"end":3.0,"afterAudio":3.5}]},
            "remote":{"results":[{"text":")"
                                 << remoteText << R"(","start":3.5,"end":5.5,"afterAudio":6.0}]}},
            "languageModel":{}})";
        captureTool_ = folder_ / "capture-tool";
        writeExecutable(captureTool_,
                        "#!/bin/sh\n"
                        "tee \"$TRANSCRIBE_CAPTURE_DIR/capture-$$.frames\" | '" +
                            std::string(SIMULATED_TOOL) + "' \"$@\"\n");
    }

    std::unique_ptr<BaresipInstance> startHost(
        const Codec& codec, const fs::path& tool, std::map<std::string, std::string> settings = {},
        std::map<std::string, std::string> environment = {}) {
        settings.emplace("transcribe_tool", tool.string());
        settings.emplace("transcribe_dir", (folder_ / "calls").string());
        settings.emplace("transcribe_done_timeout", "10");
        environment.emplace("TRANSCRIBER_SCENARIO", scenario_.string());
        environment.emplace("TRANSCRIBE_CAPTURE_DIR", (folder_ / "captures").string());
        return std::make_unique<BaresipInstance>(
            InstanceSetup{"host",
                          folder_ / "host",
                          audio_ / "local.wav",
                          codec.accountCodecs,
                          {},
                          {{"transcribe.so", moduleUnderTest()}},
                          settings,
                          environment});
    }

    std::unique_ptr<BaresipInstance> startPeer(const Codec& codec, const std::string& name) {
        const fs::path folder = folder_ / name;
        fs::create_directories(folder / "received");
        return std::make_unique<BaresipInstance>(
            InstanceSetup{name,
                          folder,
                          audio_ / "remote.wav",
                          codec.accountCodecs,
                          {"sndfile.so"},
                          {},
                          {{"snd_path", (folder / "received").string()}},
                          {}});
    }

    // The peer dials the host; returns once both sides have the call.
    void dial(BaresipInstance& peer, BaresipInstance& host, size_t callsOnHost = 1) {
        peer.command("/dial " + host.uri());
        ASSERT_TRUE(peer.waitForLog("Call established", 10s)) << peer.log();
        ASSERT_TRUE(host.waitForLog("Call established", 10s, callsOnHost)) << host.log();
    }

    // What the peer received from the host: the host's speech where it lies in its WAV file,
    // with no audio lost on the way (an audio callback of the module that blocked would).
    void expectPeerHeardHost(const BaresipInstance& peer) {
        const auto received = filesEndingIn(peer.folder() / "received", "-dec.wav");
        ASSERT_EQ(received.size(), 1u);
        expectSpeechWhereItWasSaid(readWav(received.front()), audio_ / "local.wav",
                                   "the peer's received audio");
    }

    void expectCapturedCall(const fs::path& capture, uint32_t rate) {
        const CapturedCall call = readCapture(capture, rate);
        EXPECT_TRUE(call.ended);
        EXPECT_EQ(call.endPayload, R"({"noticeSeconds":0})");
        EXPECT_EQ(call.framesAfterEnd, 0u);
        expectSpeechWhereItWasSaid(call.local, audio_ / "local.wav", "local side");
        expectSpeechWhereItWasSaid(call.remote, audio_ / "remote.wav", "remote side");
    }

    void expectTranscribedCallFiles(size_t calls) {
        const auto lines = filesEndingIn(folder_ / "calls", ".jsonl");
        const auto notes = filesEndingIn(folder_ / "calls", ".md");
        ASSERT_EQ(lines.size(), calls);
        ASSERT_EQ(notes.size(), calls);
        for (size_t call = 0; call < calls; ++call) {
            EXPECT_EQ(readAll(lines[call]), readyLine + "\n" + localResult + "\n" + remoteResult +
                                                "\n" + doneLine + "\n");
            const std::string note = readAll(notes[call]);
            EXPECT_NE(note.find("# Gesprächsnotiz"), std::string::npos) << note;
            EXPECT_NE(note.find("- **0:00 Sie:** " + localText), std::string::npos) << note;
            EXPECT_NE(note.find("- **0:03 Gegenstelle:** " + remoteText), std::string::npos)
                << note;
            EXPECT_NE(note.find("Simuliertes Gespräch."), std::string::npos) << note;
        }
    }

    static inline fs::path audio_;
    fs::path folder_;
    fs::path scenario_;
    fs::path captureTool_;
};

const Codec pcmu{"PCMU", "PCMU", 8000};

// A whole call per codec: ready first, each side's speech on its side and on one timeline,
// results before the hang-up, the end frame, done and the call note.
class CodecCall : public LoopbackCall, public ::testing::WithParamInterface<Codec> {};

TEST_P(CodecCall, IsTranscribedOnOneTimeline) {
    const Codec codec = GetParam();
    auto host = startHost(codec, captureTool_);
    auto peer = startPeer(codec, "peer");
    dial(*peer, *host);
    EXPECT_TRUE(host->waitForLog("--rate " + std::to_string(codec.rate), 1s)) << host->log();
    ASSERT_TRUE(host->waitForLog("transcriber ready", 5s)) << host->log();
    ASSERT_TRUE(host->waitForLog("[local 0.5-3.0 s] " + localText, 10s)) << host->log();
    ASSERT_TRUE(host->waitForLog("[remote 3.5-5.5 s] " + remoteText, 10s)) << host->log();
    host->command("/transcribe");
    EXPECT_TRUE(host->waitForLog("1 call(s) in progress", 2s)) << host->log();
    EXPECT_TRUE(host->waitForLog(remoteText + "\n", 2s)) << host->log();

    peer->command("/hangup");
    ASSERT_TRUE(host->waitForLog("transcriber exit status 0", 10s)) << host->log();
    EXPECT_TRUE(host->waitForLog("call note", 1s)) << host->log();
    EXPECT_TRUE(peer->quit(5s));
    EXPECT_TRUE(host->quit(5s));

    expectTranscribedCallFiles(1);
    const auto captures = filesEndingIn(folder_ / "captures", ".frames");
    ASSERT_EQ(captures.size(), 1u);
    expectCapturedCall(captures.front(), codec.rate);
    expectPeerHeardHost(*peer);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecCall,
                         ::testing::Values(Codec{"opus", "opus/48000/2", 48000}, pcmu,
                                           Codec{"G722", "G722/16000/1", 16000}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST_F(LoopbackCall, HostHangingUpEndsTheTranscriptionTheSameWay) {
    auto host = startHost(pcmu, captureTool_);
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    ASSERT_TRUE(host->waitForLog("[remote 3.5-5.5 s] " + remoteText, 12s)) << host->log();
    host->command("/hangup");
    ASSERT_TRUE(host->waitForLog("transcriber exit status 0", 10s)) << host->log();
    EXPECT_TRUE(peer->waitForLog("terminated", 2s)) << peer->log();
    EXPECT_TRUE(host->quit(5s));
    expectTranscribedCallFiles(1);
    const auto captures = filesEndingIn(folder_ / "captures", ".frames");
    ASSERT_EQ(captures.size(), 1u);
    expectCapturedCall(captures.front(), pcmu.rate);
}

// Hold and resume make baresip 1.0.0 set up the call's filters again, and it brings back only the
// encode side's: the decode filter chain stays empty after a hold (audio_decoder_set flushes it,
// aufilt_setup skips a call whose encode chain is still set). The call keeps its one tool, the
// local side stays where it was said, and the remote side, silent from the hold on, is padded to
// the call's clock so that both sides end together.
TEST_F(LoopbackCall, HoldKeepsOneToolAndOneTimeline) {
    auto host = startHost(pcmu, captureTool_);
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    std::this_thread::sleep_for(500ms);
    host->command("/hold");
    std::this_thread::sleep_for(1500ms);
    host->command("/resume");
    ASSERT_TRUE(host->waitForLog("[remote 3.5-5.5 s] " + remoteText, 12s)) << host->log();
    peer->command("/hangup");
    ASSERT_TRUE(host->waitForLog("transcriber exit status 0", 10s)) << host->log();
    EXPECT_TRUE(host->quit(5s));
    EXPECT_FALSE(host->waitForLog("--rate", 0ms, 2)) << host->log();
    EXPECT_EQ(filesEndingIn(folder_ / "calls", ".md").size(), 1u);
    const auto captures = filesEndingIn(folder_ / "captures", ".frames");
    ASSERT_EQ(captures.size(), 1u);
    const CapturedCall call = readCapture(captures.front(), pcmu.rate);
    EXPECT_TRUE(call.ended);
    expectSpeechWhereItWasSaid(call.local, audio_ / "local.wav", "local side");
    const double localSeconds = double(call.local.samples.size()) / pcmu.rate;
    const double remoteSeconds = double(call.remote.samples.size()) / pcmu.rate;
    EXPECT_GT(localSeconds, 5.5);
    EXPECT_NEAR(remoteSeconds, localSeconds, tolerance);
}

// baresip quitting during a call ends the call, and waits for its transcript before it exits.
TEST_F(LoopbackCall, QuittingDuringACallWaitsForItsTranscript) {
    auto host = startHost(pcmu, captureTool_);
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    ASSERT_TRUE(host->waitForLog("[remote 3.5-5.5 s] " + remoteText, 12s)) << host->log();
    EXPECT_TRUE(host->quit(10s)) << host->log();
    EXPECT_TRUE(host->waitForLog("transcriber exit status 0", 0ms)) << host->log();
    expectTranscribedCallFiles(1);
}

TEST_F(LoopbackCall, TwoCallsAtOnceAreTranscribedApart) {
    auto host = startHost(pcmu, captureTool_);
    auto first = startPeer(pcmu, "first");
    auto second = startPeer(pcmu, "second");
    first->command("/dial " + host->uri());
    second->command("/dial " + host->uri());
    ASSERT_TRUE(host->waitForLog("Call established", 10s, 2)) << host->log();
    ASSERT_TRUE(host->waitForLog("[remote 3.5-5.5 s] " + remoteText, 12s, 2)) << host->log();
    host->command("/transcribe");
    EXPECT_TRUE(host->waitForLog("2 call(s) in progress", 2s)) << host->log();
    first->command("/hangup");
    second->command("/hangup");
    ASSERT_TRUE(host->waitForLog("transcriber exit status 0", 10s, 2)) << host->log();
    EXPECT_TRUE(host->quit(5s));
    expectTranscribedCallFiles(2);
    const auto captures = filesEndingIn(folder_ / "captures", ".frames");
    ASSERT_EQ(captures.size(), 2u);
    for (const auto& capture : captures) {
        expectCapturedCall(capture, pcmu.rate);
    }
    expectPeerHeardHost(*first);
    expectPeerHeardHost(*second);
}

// A tool that fails never disturbs the call: it goes on until a side hangs up and the peer
// hears the host throughout.
struct FailingTool {
    const char* name;
    const char* script;  // empty: no tool at that path
    const char* logged;
    const char* firstLine;  // of the call's lines, empty: no file
};

void PrintTo(const FailingTool& tool, std::ostream* out) { *out << tool.name; }

class FailingToolCall : public LoopbackCall, public ::testing::WithParamInterface<FailingTool> {};

TEST_P(FailingToolCall, LeavesTheCallAlone) {
    const FailingTool failing = GetParam();
    const fs::path tool = folder_ / "tool";
    if (failing.script[0] != '\0') {
        writeExecutable(tool, failing.script);
    }
    auto host = startHost(pcmu, tool);
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    EXPECT_TRUE(host->waitForLog(failing.logged, 5s)) << host->log();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(peer->log().find("terminated"), std::string::npos) << peer->log();
    peer->command("/hangup");
    ASSERT_TRUE(host->waitForLog("terminated", 5s)) << host->log();
    EXPECT_TRUE(host->quit(15s));
    EXPECT_TRUE(peer->quit(5s));
    expectPeerHeardHost(*peer);
    EXPECT_TRUE(filesEndingIn(folder_ / "calls", ".md").empty());
    const auto lines = filesEndingIn(folder_ / "calls", ".jsonl");
    if (failing.firstLine[0] == '\0') {
        EXPECT_TRUE(lines.empty());
    } else {
        ASSERT_EQ(lines.size(), 1u);
        const std::string content = readAll(lines.front());
        EXPECT_EQ(content.substr(0, content.find('\n')), failing.firstLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FailingToolCall,
    ::testing::Values(
        FailingTool{"Missing", "", "could not start", ""},
        FailingTool{
            "FailingAtStart",
            "#!/bin/sh\nexport TRANSCRIBER_SCENARIO=/nonexistent\nexec '" SIMULATED_TOOL
            "' \"$@\"\n",
            "transcriber exit status 1",
            R"({"message":"Die Szenariodatei der simulierten Plattform fehlt oder ist ungültig.","type":"error"})"},
        FailingTool{"DyingMidCall",
                    "#!/bin/sh\necho '{\"type\":\"ready\",\"engine\":\"speech\"}'\n"
                    "head -c 40000 >/dev/null\nexit 3\n",
                    "transcriber exit status 3", R"({"type":"ready","engine":"speech"})"}),
    [](const auto& entry) { return std::string(entry.param.name); });

// A tool that never reads: the ring fills and drops (counted), the audio threads never wait, and
// after the hang-up the tool is killed once the timeout has passed, leaving no process.
TEST_F(LoopbackCall, ToolNeverReadingIsKilledAfterTheTimeout) {
    const fs::path tool = folder_ / "tool";
    const fs::path pidFile = folder_ / "tool.pid";
    writeExecutable(tool, "#!/bin/sh\necho $$ > '" + pidFile.string() +
                              "'\necho '{\"type\":\"ready\",\"engine\":\"speech\"}'\n"
                              "exec sleep 300\n");
    auto host =
        startHost(pcmu, tool, {{"transcribe_done_timeout", "2"}, {"transcribe_ring_ms", "1000"}});
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    EXPECT_TRUE(host->waitForLog("is full: dropping audio", 8s)) << host->log();
    std::this_thread::sleep_for(4s);
    peer->command("/hangup");
    const auto hungUp = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->waitForLog("transcriber killed after the timeout", 8s)) << host->log();
    const auto waited = std::chrono::steady_clock::now() - hungUp;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 4s);
    EXPECT_EQ(host->log().find("dropped 0.0 s local, 0.0 s remote"), std::string::npos);
    const pid_t pid = std::stoi(readAll(pidFile));
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(host->quit(5s));
    EXPECT_TRUE(peer->quit(5s));
    expectPeerHeardHost(*peer);
}

// A call on the engine test tool: the tool's own main on whisper.cpp and Silero voice detection,
// with a random-weight recogniser. Its words mean nothing, but the times of its phrases come from
// real voice detection on the audio the module sent, so they show each side's speech arriving on
// its side and on the call's timeline.
class EngineCall : public LoopbackCall {
  protected:
    // The recogniser's phrases hold 200 ms of context on either side of the speech it detected.
    static constexpr double context = 0.2;

    // Expects every result of `speaker` within its speech, and a final one from where that
    // speech starts to where it ends.
    static void expectPhrasesWhereSpoken(const std::vector<nlohmann::json>& results,
                                         const std::string& speaker, const SpeechSpan& spoken) {
        bool wholePhrase = false;
        for (const auto& result : results) {
            if (result.at("speaker") != speaker) {
                continue;
            }
            SCOPED_TRACE(result.dump());
            const double start = result.at("start").get<double>() + context;
            const double end = result.at("end").get<double>() - context;
            EXPECT_GE(start, spoken.start - tolerance);
            EXPECT_LE(end, spoken.end + tolerance);
            wholePhrase = wholePhrase || (result.at("final").get<bool>() &&
                                          std::abs(start - spoken.start) <= tolerance &&
                                          std::abs(end - spoken.end) <= tolerance);
        }
        EXPECT_TRUE(wholePhrase) << speaker << " speech " << spoken.start << "-" << spoken.end;
    }
};

TEST_F(EngineCall, PutsEachSidesPhrasesWhereTheyWereSaid) {
#ifndef ENGINE_TEST_TOOL
    GTEST_SKIP() << "built without the engines";
#else
    auto host = startHost(pcmu, ENGINE_TEST_TOOL, {{"transcribe_done_timeout", "60"}},
                          {{"TRANSCRIBER_TEST_WHISPER_MODEL", WHISPER_TEST_MODEL},
                           {"TRANSCRIBER_TEST_VAD_MODEL", VOICE_ACTIVITY_MODEL}});
    auto peer = startPeer(pcmu, "peer");
    dial(*peer, *host);
    ASSERT_TRUE(host->waitForLog("transcriber ready", 10s)) << host->log();
    // A random-weight recogniser may decode each phrase through every fallback pass, slowly
    // on a busy machine.
    ASSERT_TRUE(host->waitForLog("[local ", 60s)) << host->log();
    ASSERT_TRUE(host->waitForLog("[remote ", 60s)) << host->log();
    peer->command("/hangup");
    ASSERT_TRUE(host->waitForLog("transcriber exit status 0", 60s)) << host->log();
    EXPECT_TRUE(host->waitForLog("call note", 1s)) << host->log();
    EXPECT_TRUE(peer->quit(5s));
    EXPECT_TRUE(host->quit(5s));

    const auto lines = filesEndingIn(folder_ / "calls", ".jsonl");
    ASSERT_EQ(lines.size(), 1u);
    std::vector<nlohmann::json> events;
    std::istringstream text(readAll(lines.front()));
    for (std::string line; std::getline(text, line);) {
        events.push_back(nlohmann::json::parse(line));
    }
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().dump(), readyLine);
    const nlohmann::json& done = events.back();
    ASSERT_EQ(done.at("type"), "done") << done.dump();
    const std::vector<nlohmann::json> results(events.begin() + 1, events.end() - 1);
    for (const auto& result : results) {
        ASSERT_EQ(result.at("type"), "result") << result.dump();
    }
    expectPhrasesWhereSpoken(results, "local", *speechSpan(readWav(audio_ / "local.wav")));
    expectPhrasesWhereSpoken(results, "remote", *speechSpan(readWav(audio_ / "remote.wav")));

    EXPECT_FALSE(done.at("segments").empty()) << done.dump();
    const auto notes = filesEndingIn(folder_ / "calls", ".md");
    ASSERT_EQ(notes.size(), 1u);
    const std::string note = readAll(notes.front());
    EXPECT_NE(note.find(" Sie:** "), std::string::npos) << note;
    EXPECT_NE(note.find(" Gegenstelle:** "), std::string::npos) << note;
#endif
}

}  // namespace
}  // namespace loopback
