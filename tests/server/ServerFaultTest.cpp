// Every way a summary server can fail ends the summary's request with a German SummaryServerError
// within the configured bounds: never a hang, a crash or an answer that counts.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "summary/CallSummarizer.h"
#include "summary/server/ServerSummaryEngine.h"
#include "summary/server/SummaryServerError.h"
#include "tests/server/LoopbackPort.h"
#include "tests/server/StandInServer.h"

namespace transcriber {
namespace {

using namespace std::chrono_literals;

// The one answer here that fits the schema. The faults are cut from it: its first 20 bytes for the
// token limit, its streamed form for the stall and the truncation. A change in its length moves
// those cuts.
const std::string goodAnswer =
    R"({"concern":"Termin verschoben","agreements":[],"todos":[],"callbackNeeded":false,)"
    R"("callbackNote":""})";
// Valid JSON with the right names, but one of the wrong type.
const std::string answerOutsideSchema =
    R"({"concern":"Termin","agreements":"keine","todos":[],"callbackNeeded":false,)"
    R"("callbackNote":""})";

// What a server streams for the answer `content`, in the event format of `api`, ending as `stop`.
std::string streamedAnswer(ServerApi api, const std::string& content,
                           const std::string& stop = "stop") {
    // llama-server's own format puts the text in "content" and marks the end with "stop": true.
    // Any `stop` other than "stop" becomes the stop type "limit".
    if (api == ServerApi::llamaServer) {
        const nlohmann::json piece{{"content", content}, {"stop", false}};
        const nlohmann::json last{
            {"content", ""}, {"stop", true}, {"stop_type", stop == "stop" ? "eos" : "limit"}};
        return "data: " + piece.dump() + "\n\ndata: " + last.dump() + "\n\n";
    }
    // The nested braces build an array with one object: {"choices":[{"delta":{"content":...}}]}.
    // Dropping a pair would change the JSON's shape without a compile error.
    const nlohmann::json piece{{"choices", {{{"delta", {{"content", content}}}}}}};
    // The closing event carries an empty delta and the reason, "length" when the answer is to
    // count as cut off. This format then ends with a [DONE] line, which the other one lacks.
    const nlohmann::json last{{"choices",
                               {{{"delta", nlohmann::json::object()},
                                 {"finish_reason", stop == "stop" ? "stop" : "length"}}}}};
    return "data: " + piece.dump() + "\n\ndata: " + last.dump() + "\n\ndata: [DONE]\n\n";
}

// The small requests of llama-server's interface, answered as a real one would, with a chat
// template in ChatML form and a tokenizer that writes one token per byte.
bool answerHelperRequest(const StandInRequest& request, StandInConnection& connection) {
    // The template matters only for the prompt's form: each message between its markers, then an
    // opened assistant turn when a generation prompt is asked for.
    if (request.path == "/props") {
        const nlohmann::json props{
            {"chat_template",
             "{% for m in messages %}<|im_start|>{{ m.role }}\n{{ m.content }}<|im_end|>\n"
             "{% endfor %}{% if add_generation_prompt %}<|im_start|>assistant\n{% endif %}"},
            {"bos_token", ""},
            {"eos_token", "<|im_end|>"}};
        connection.send(httpAnswer(200, "application/json", props.dump()));
        return true;
    }
    if (request.path == "/tokenize") {
        const auto body = nlohmann::json::parse(request.body);
        nlohmann::json tokens = nlohmann::json::array();
        // The bytes are read as unsigned char so that umlauts give positive token numbers: "ü" is
        // 0xC3 0xBC in UTF-8 and becomes 195, 188, where a signed char would give negative ones.
        for (const unsigned char byte : body.at("content").get<std::string>()) {
            tokens.push_back(byte);
        }
        connection.send(
            httpAnswer(200, "application/json", nlohmann::json{{"tokens", tokens}}.dump()));
        return true;
    }
    // Both health paths are answered whatever interface is under test, so the handler needs no
    // ServerApi.
    if (request.path == "/health" || request.path == "/v1/models") {
        connection.send(httpAnswer(200, "application/json", R"({"status":"ok"})"));
        return true;
    }
    // Nothing has been sent at this point; the caller still owns the connection and decides how to
    // answer it.
    return false;
}

enum class Fault {
    none,
    stallBeforeFirstByte,
    stallAfterHeaders,
    stallAfterFirstByte,
    serverError,
    htmlPage,
    truncatedJson,
    closedWithoutAnswer,
    outsideSchema,
    notJson,
    cutOffAtLimit,
};

// Plays one fault on the request for the summary itself. Faults that arrive as a stream start with
// a proper event-stream head, so that the body alone is wrong. The switch has no default, which
// lets compilers warn when a new Fault has no case.
void answerWithFault(ServerApi api, Fault fault, StandInConnection& connection) {
    switch (fault) {
        case Fault::none:
            connection.send(streamHead("text/event-stream") + streamedAnswer(api, goodAnswer));
            return;
        case Fault::stallBeforeFirstByte:
            connection.hang();
            return;
        case Fault::stallAfterHeaders:
            connection.send(streamHead("text/event-stream"));
            connection.hang();
            return;
        case Fault::stallAfterFirstByte: {
            // Thirty bytes are "data: " and 24 bytes of JSON, so in both formats the stall falls
            // inside the first event and no complete event has arrived.
            const std::string whole = streamedAnswer(api, goodAnswer);
            connection.send(streamHead("text/event-stream") + whole.substr(0, 30));
            connection.hang();
            return;
        }
        case Fault::serverError:
            connection.send(httpAnswer(500, "application/json",
                                       R"({"error":{"code":500,"message":"out of memory"}})"));
            return;
        case Fault::htmlPage:
            connection.send(httpAnswer(200, "text/html", "<html><body>Gateway</body></html>"));
            return;
        case Fault::truncatedJson: {
            // Half of the stream still lies inside the first event in both formats, because that
            // event holds the whole answer and is longer than everything after it. Unlike the
            // stall, the handler returns here instead of hanging.
            const std::string whole = streamedAnswer(api, goodAnswer);
            connection.send(streamHead("text/event-stream") + whole.substr(0, whole.size() / 2));
            return;
        }
        case Fault::closedWithoutAnswer:
            return;
        // The events are well-formed and only the text they carry breaks the schema: "agreements"
        // is a string instead of a list. That is why outsideSchema is expected and not
        // invalidAnswer.
        case Fault::outsideSchema:
            connection.send(streamHead("text/event-stream") +
                            streamedAnswer(api, answerOutsideSchema));
            return;
        case Fault::notJson:
            connection.send(streamHead("text/event-stream") +
                            streamedAnswer(api, "Gern fasse ich zusammen: {"));
            return;
        // The first 20 bytes are {"concern":"Termin v, which is no complete JSON either. The case
        // therefore also requires that the stop reason decides the error, not the broken text.
        case Fault::cutOffAtLimit:
            connection.send(streamHead("text/event-stream") +
                            streamedAnswer(api, goodAnswer.substr(0, 20), "limit"));
            return;
    }
}

// The bounds are short to keep the tests quick, but ordered: a stall of 1 s must end a request
// before the 3 s for the whole do. The time limits asserted in the tests are derived from these
// values, so change both together.
SummaryServerSettings settingsFor(const std::string& url, ServerApi api) {
    SummaryServerSettings settings;
    settings.url = url;
    settings.api = api;
    settings.timeouts.connect = 500ms;
    settings.timeouts.firstByte = 1000ms;
    settings.timeouts.stall = 1000ms;
    settings.timeouts.whole = 3000ms;
    settings.timeouts.health = 1000ms;
    return settings;
}

LlamaSettings withoutWorkingAhead() {
    LlamaSettings sampling;
    sampling.workAhead = false;
    return sampling;
}

// The failure the summary's request ends with, and how long it took.
struct Outcome {
    std::string description;  // empty: the summary came
    std::chrono::milliseconds elapsed;
};

// The engine is built before the clock starts, so only the summary's request is timed. Just
// SummaryServerError is turned into a description; another exception leaves the function and fails
// the test.
Outcome summarizeThrough(const SummaryServerSettings& settings) {
    ServerSummaryEngine engine(settings, withoutWorkingAhead());
    const auto started = std::chrono::steady_clock::now();
    std::string description;
    try {
        CallSummarizer::summarize(engine, "Lokal: Können wir den Termin verschieben?", false);
    } catch (const SummaryServerError& error) {
        description = error.what();
    }
    return {description, std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)};
}

// The name appears in the trace of a failed check, and the expected error is compared by its text.
struct FaultCase {
    const char* name;
    Fault fault;
    SummaryServerError expected;
};

class ServerFaultTest : public testing::TestWithParam<ServerApi> {};

TEST_P(ServerFaultTest, EveryFaultEndsTheRequestWithItsGermanReasonWithinTheBounds) {
    const ServerApi api = GetParam();
    const std::vector<FaultCase> cases{
        {"stall before the first byte", Fault::stallBeforeFirstByte,
         SummaryServerError::timedOut()},
        {"stall after the headers", Fault::stallAfterHeaders, SummaryServerError::timedOut()},
        {"stall after the first byte", Fault::stallAfterFirstByte, SummaryServerError::timedOut()},
        {"status 500", Fault::serverError, SummaryServerError::errorStatus()},
        {"HTML page", Fault::htmlPage, SummaryServerError::invalidAnswer()},
        {"truncated JSON", Fault::truncatedJson, SummaryServerError::invalidAnswer()},
        {"closed without an answer", Fault::closedWithoutAnswer,
         SummaryServerError::invalidAnswer()},
        {"JSON outside the schema", Fault::outsideSchema, SummaryServerError::outsideSchema()},
        {"an answer that is no JSON", Fault::notJson, SummaryServerError::outsideSchema()},
        {"stopped at the token limit", Fault::cutOffAtLimit, SummaryServerError::answerCutOff()},
    };
    // Each case gets its own server, destroyed at the end of the iteration, so the handler may
    // hold `faultCase` and `api` by reference.
    for (const auto& faultCase : cases) {
        SCOPED_TRACE(faultCase.name);
        StandInServer server([&](const StandInRequest& request, StandInConnection& connection) {
            // Helper requests are answered properly even in the fault cases. Otherwise a failing
            // /props or /tokenize could end the request before the fault under test is reached.
            if (!answerHelperRequest(request, connection)) {
                answerWithFault(api, faultCase.fault, connection);
            }
        });
        const auto outcome = summarizeThrough(settingsFor(server.url(), api));
        // An empty description would mean that a summary came, so this check also catches a faulty
        // answer that was accepted.
        EXPECT_EQ(outcome.description, faultCase.expected.what());
        // The bounds are 1 s for the first byte and for a stall, 3 s in all; libcurl looks at
        // the clock about once a second.
        EXPECT_LT(outcome.elapsed, 3500ms);
    }
}

TEST_P(ServerFaultTest, RefusedAndUntrustedServersEndTheRequestAtOnce) {
    const ServerApi api = GetParam();
    {
        // Nothing listens on the port, so the connection is refused and the request should not
        // have to wait for a timeout.
        const auto outcome = summarizeThrough(
            settingsFor("http://127.0.0.1:" + std::to_string(unusedLoopbackPort()), api));
        EXPECT_EQ(outcome.description, SummaryServerError::unreachable().what());
        EXPECT_LT(outcome.elapsed, 1000ms);
    }
    {
        // Bounds far above a handshake's time, even on an emulated processor, so that the
        // certificate and not a timeout ends the request.
        StandInServer server([](const StandInRequest&, StandInConnection&) {}, true);
        SummaryServerSettings settings = settingsFor(server.url(), api);
        // The check on elapsed time below uses the same 20 s, so a request ended by one of these
        // three bounds would fail it.
        settings.timeouts.connect = settings.timeouts.firstByte = settings.timeouts.stall = 20s;
        settings.timeouts.whole = 60s;
        const auto outcome = summarizeThrough(settings);
        EXPECT_EQ(outcome.description, SummaryServerError::certificateRejected().what());
        EXPECT_LT(outcome.elapsed, 20s);
        // The handler sends nothing, so the server's list of requests is what shows whether the
        // client spoke before rejecting the certificate.
        EXPECT_TRUE(server.requests().empty()) << "the prompt went to an untrusted server";
    }
}

TEST_P(ServerFaultTest, AWellBehavedServerGivesTheSummary) {
    const ServerApi api = GetParam();
    StandInServer server([&](const StandInRequest& request, StandInConnection& connection) {
        if (!answerHelperRequest(request, connection)) {
            answerWithFault(api, Fault::none, connection);
        }
    });
    auto settings = settingsFor(server.url(), api);
    settings.apiKey = "geheim-123";
    ServerSummaryEngine engine(settings, withoutWorkingAhead());
    const auto summary =
        CallSummarizer::summarize(engine, "Lokal: Können wir den Termin verschieben?", false);
    EXPECT_EQ(summary.concern, "Termin verschoben");
    // The loop covers the helper requests too, so the key has to go with each request the server
    // recorded. The summary checked above came from this server, so the list should not be empty.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.headers.find("Authorization: Bearer geheim-123"), std::string::npos)
            << request.path;
    }
}

TEST_P(ServerFaultTest, TheHealthCheckIsBoundedToAboutASecond) {
    const ServerApi api = GetParam();
    // This server hangs on every path, the health path included, so only the engine's own bound
    // can end the check.
    StandInServer stalling(
        [](const StandInRequest&, StandInConnection& connection) { connection.hang(); });
    ServerSummaryEngine engine(settingsFor(stalling.url(), api), withoutWorkingAhead());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.checkedUnavailability(), SummaryUnavailable::modelNotReady);
    // The health bound is 1 s; the rest leaves room for a clock that is looked at only about once
    // a second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    // At the end of a call the server counts as there; its failure is the summary's.
    EXPECT_EQ(engine.unavailability(), std::nullopt);

    // Here only the helper requests get an answer, which is enough because the health check asks
    // for no summary.
    StandInServer healthy([](const StandInRequest& request, StandInConnection& connection) {
        answerHelperRequest(request, connection);
    });
    ServerSummaryEngine healthyEngine(settingsFor(healthy.url(), api), withoutWorkingAhead());
    EXPECT_EQ(healthyEngine.checkedUnavailability(), std::nullopt);
}

// Runs each test of the suite once per interface. The generator names the runs, as GoogleTest
// would otherwise number them; its names must be unique and free of spaces and dashes. A third
// ServerApi value would need its own name here and its own branch in streamedAnswer.
INSTANTIATE_TEST_SUITE_P(BothInterfaces, ServerFaultTest,
                         testing::Values(ServerApi::llamaServer, ServerApi::openAiChat),
                         [](const testing::TestParamInfo<ServerApi>& parameter) {
                             return std::string(parameter.param == ServerApi::llamaServer
                                                    ? "LlamaServer"
                                                    : "OpenAiChat");
                         });

}  // namespace
}  // namespace transcriber
