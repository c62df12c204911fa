// A whole call through the tool's own main and driver on the real engines: whisper.cpp with a
// random-weight model generated at test time and the real Silero voice activity model, German
// speech from espeak-ng on both sides. The model's words mean nothing, so this checks the
// protocol's structure and where results may appear, not what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/tool/ToolProcess.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber::testing {
namespace {

using nlohmann::json;

constexpr double rate = 16000.0;
constexpr std::size_t samplesPerFrame = 320;  // 20 ms
// The engine keeps 200 ms of context around speech; the rest is espeak-ng's own lead-in and tail.
constexpr double tolerance = 0.3;

bool insideSpeech(const Recording& recording, double start, double end) {
    return std::any_of(recording.spoken.begin(), recording.spoken.end(),
                       [&](const SpokenStretch& s) {
                           return start >= s.start - tolerance && end <= s.end + tolerance;
                       });
}

TEST(EngineTool, WholeCallOnBothSidesGivesWellFormedResultsOnlyWhereSomeoneSpoke) {
    // Two utterances 2 s apart on the local side; one on the remote side, overlapping the first.
    const Recording local =
        recordingWithPauses({"Guten Tag, hier spricht Anna Schmidt von der Stadtverwaltung.",
                             "Können Sie mich bitte morgen früh zurückrufen?"},
                            2.0);
    const Recording remote = recordingWithPauses({"Ja, gern, worum geht es denn?"}, 2.0);
    const std::size_t samples = std::max(local.samples.size(), remote.samples.size());
    const double seconds = static_cast<double>(samples) / rate;

    std::string input;
    for (std::size_t at = 0; at < samples; at += samplesPerFrame) {
        const std::size_t count = std::min(samplesPerFrame, samples - at);
        input += frame('L', pcmFromFloats(local.samples, at, count));
        input += frame('R', pcmFromFloats(remote.samples, at, count));
    }
    input += frame('E', R"({"noticeSeconds":0})");

    ToolProcess tool(TRANSCRIBER_TOOL_ENGINE_TEST, {"--rate", "16000"},
                     {"TRANSCRIBER_TEST_WHISPER_MODEL=" WHISPER_TEST_MODEL,
                      "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL});
    ASSERT_TRUE(tool.write(input));
    // Generous: a random-weight model sends every final through all temperature-fallback passes.
    const auto outcome = tool.finish(true, std::chrono::seconds(600));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardError, "");

    // The parser rejects invalid UTF-8, so every text that parses is well-formed.
    std::vector<json> events;
    for (const std::string& line : outcome.lines) {
        events.push_back(json::parse(line));
    }
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events.front(), (json{{"type", "ready"}, {"engine", "speech"}}));

    std::vector<json> finals;
    std::map<std::string, const json*> lastOfSide;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const json& event = events[i];
        SCOPED_TRACE(event.dump());
        ASSERT_EQ(event.value("type", ""), "result");
        ASSERT_EQ(event.size(), 6U);
        const std::string speaker = event.at("speaker").get<std::string>();
        ASSERT_TRUE(speaker == "local" || speaker == "remote");
        ASSERT_TRUE(event.at("start").is_number() && event.at("end").is_number());
        ASSERT_TRUE(event.at("text").is_string() && event.at("final").is_boolean());
        const double start = event.at("start").get<double>();
        const double end = event.at("end").get<double>();
        EXPECT_TRUE(std::isfinite(start) && std::isfinite(end));
        EXPECT_LE(0.0, start);
        EXPECT_LE(start, end);
        EXPECT_LE(end, seconds);
        EXPECT_FALSE(event.at("text").get<std::string>().empty());
        EXPECT_TRUE(insideSpeech(speaker == "local" ? local : remote, start, end))
            << start << "-" << end;
        if (event.at("final").get<bool>()) {
            finals.push_back(event);
        }
        lastOfSide[speaker] = &event;
    }

    // Every utterance of either side was decoded to the end, and each side ends in final results.
    for (const auto& [speaker, recording] :
         {std::pair{"local", &local}, std::pair{"remote", &remote}}) {
        for (const SpokenStretch& spoken : recording->spoken) {
            EXPECT_TRUE(std::any_of(finals.begin(), finals.end(),
                                    [&, side = speaker](const json& r) {
                                        return r["speaker"] == side &&
                                               r["start"].get<double>() <= spoken.end + tolerance &&
                                               r["end"].get<double>() >= spoken.start - tolerance;
                                    }))
                << speaker << " " << spoken.start << "-" << spoken.end;
        }
        ASSERT_TRUE(lastOfSide.contains(speaker)) << speaker;
        EXPECT_TRUE(lastOfSide[speaker]->at("final").get<bool>()) << speaker;
    }

    const json& done = events.back();
    SCOPED_TRACE(done.dump());
    ASSERT_EQ(done.value("type", ""), "done");
    EXPECT_EQ(done.at("closedInput"), false);
    EXPECT_EQ(done.at("engine"), "speech");
    // The transcript is the final results minus the echoes, in start order.
    const json& segments = done.at("segments");
    EXPECT_EQ(segments.size() + done.at("echoesRemoved").get<std::size_t>(), finals.size());
    double previousStart = 0.0;
    for (const json& segment : segments) {
        EXPECT_TRUE(std::any_of(finals.begin(), finals.end(), [&](const json& r) {
            return r["speaker"] == segment["speaker"] && r["start"] == segment["start"] &&
                   r["end"] == segment["end"] && r["text"] == segment["text"];
        })) << segment.dump();
        EXPECT_GE(segment.at("start").get<double>(), previousStart);
        previousStart = segment.at("start").get<double>();
    }
    if (segments.empty()) {
        EXPECT_EQ(done.at("summaryStatus"), "empty");
    } else {
        EXPECT_EQ(done.at("summaryStatus"), "unavailable");
        EXPECT_EQ(done.at("summaryError"), "modelNotReady");
    }
}

}  // namespace
}  // namespace transcriber::testing
