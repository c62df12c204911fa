// The tool as a host starts it, with a summary server configured by the operator: a short call
// whose summary goes to a server that fails or to a real llama-server, and the capability report
// with the server down or up. The call runs in transcriber-tool-server-test (the tool's main and
// driver, the production choice of the server, a generated recogniser); the capability report in
// the production transcriber-tool itself, whose model store is empty.
#include <gtest/gtest.h>
#include <llama.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/SummaryServerChoice.h"
#include "summary/llama/LlamaStart.h"
#include "tests/llama/LlamaTestModel.h"
#include "tests/server/LlamaServerProcess.h"
#include "tests/server/LoopbackPort.h"
#include "tests/server/StandInServer.h"
#include "tests/tool/ToolProcess.h"
#include "tests/whisper/SpokenGerman.h"

namespace transcriber::testing {
namespace {

using nlohmann::json;

// A user's home of its own for one run: empty model store, configuration in its .config.
class Home {
  public:
    Home() {
        std::string pattern = ::testing::TempDir() + "server-tool-home-XXXXXX";
        folder_ = ::mkdtemp(pattern.data());
    }
    ~Home() { std::filesystem::remove_all(folder_); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    std::filesystem::path configuration() const { return folder_ / "config" / "transcriber-tool"; }

    std::vector<std::string> environment(const std::vector<std::string>& more) const {
        std::vector<std::string> variables{"HOME=" + folder_.string(),
                                           "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                           "XDG_DATA_HOME=" + (folder_ / "data").string(),
                                           "XDG_DATA_DIRS=" + (folder_ / "system").string(),
                                           "XDG_CACHE_HOME=" + (folder_ / "cache").string()};
        variables.insert(variables.end(), more.begin(), more.end());
        return variables;
    }

  private:
    std::filesystem::path folder_;
};

// One sentence on each side, different ones, so a phrase is left after the echo filter and the
// summary is asked for.
const std::string& callInput() {
    static const std::string input = [] {
        const auto local =
            recordingWithPauses({"Guten Tag, ich rufe wegen meiner Rechnung an."}, 0.5).samples;
        const auto remote =
            recordingWithPauses({"Gern, die Rechnung liegt mir vor, einen Moment bitte."}, 0.5)
                .samples;
        const std::size_t samples = std::max(local.size(), remote.size());
        const std::size_t perFrame = 320;  // 20 ms at 16 kHz
        std::string bytes;
        for (std::size_t at = 0; at < samples; at += perFrame) {
            bytes += frame('L', pcmFromFloats(local, at, perFrame));
            bytes += frame('R', pcmFromFloats(remote, at, perFrame));
        }
        return bytes + frame('E', R"({"noticeSeconds":0})");
    }();
    return input;
}

// A whole call; checks the protocol's ending and returns the done line.
json doneLineOfCall(const std::vector<std::string>& environment) {
    ToolProcess tool(TRANSCRIBER_TOOL_SERVER_TEST, {"--rate", "16000"}, environment);
    EXPECT_TRUE(tool.write(callInput()));
    // Generous: a random-weight recogniser sends every final through all fallback passes.
    const auto outcome = tool.finish(true, std::chrono::seconds(600));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardError, "");
    if (outcome.lines.empty()) {
        ADD_FAILURE() << "no line at all";
        return json();
    }
    // The parser rejects invalid UTF-8: every line that parses is well-formed.
    const json done = json::parse(outcome.lines.back());
    EXPECT_EQ(done.value("type", ""), "done") << done.dump();
    EXPECT_FALSE(done.value("segments", json::array()).empty())
        << "no phrase left, so no summary was asked for: " << done.dump();
    return done;
}

std::vector<std::string> recogniserVariables() {
    return {"TRANSCRIBER_TEST_WHISPER_MODEL=" WHISPER_TEST_MODEL,
            "TRANSCRIBER_TEST_VAD_MODEL=" VOICE_ACTIVITY_MODEL};
}

// The tokens of the model's vocabulary with a byte that UTF-8 never has (0xC0, 0xC1, 0xF5 to
// 0xFF). A random model samples them (0xF8 seen) where a trained one does not, and llama-server
// answers a text that is not UTF-8 with an error; banned on the test's server, the answers of the
// random model can be checked for the schema's shape.
std::vector<std::int32_t> tokensNeverInUtf8(const std::filesystem::path& modelFile) {
    auto parameters = llama_model_default_params();
    parameters.vocab_only = true;
    llama_model* const model = llama_model_load_from_file(modelFile.c_str(), parameters);
    if (model == nullptr) {
        ADD_FAILURE() << "cannot read the vocabulary of " << modelFile;
        return {};
    }
    const llama_vocab* const vocabulary = llama_model_get_vocab(model);
    std::vector<std::int32_t> tokens;
    for (llama_token token = 0; token < llama_vocab_n_tokens(vocabulary); ++token) {
        char piece[256];
        const int length = llama_token_to_piece(vocabulary, token, piece, sizeof(piece), 0, true);
        for (int at = 0; at < length; ++at) {
            const auto byte = static_cast<unsigned char>(piece[at]);
            if (byte == 0xC0 || byte == 0xC1 || byte >= 0xF5) {
                tokens.push_back(token);
                break;
            }
        }
    }
    llama_model_free(model);
    return tokens;
}

class ServerToolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(startLlamaCpp());
        model_ = new LlamaTestModel();
        LlamaServerProcess::Options options;
        options.bannedTokens = tokensNeverInUtf8(model_->file());
        ASSERT_FALSE(options.bannedTokens.empty());
        server_ = new LlamaServerProcess(TRANSCRIBER_LLAMA_SERVER, model_->file(),
                                         model_->folder() / "llama-server.log", options);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete model_;
        server_ = nullptr;
        model_ = nullptr;
    }

    static inline LlamaTestModel* model_ = nullptr;
    static inline LlamaServerProcess* server_ = nullptr;
};

// A server that fails in the way of its row; none: nothing listens at the address.
using Failing = std::function<void(StandInConnection&)>;

struct ServerFailure {
    const char* what;
    Failing answer;
    const char* summaryError;
};

TEST_F(ServerToolTest, AFailingServerEndsTheCallWithItsGermanReason) {
    const std::vector<ServerFailure> failures{
        {"nothing listens", nullptr, "Der Server für Zusammenfassungen ist nicht erreichbar."},
        {"error status",
         [](StandInConnection& connection) {
             connection.send(httpAnswer(500, "application/json", R"({"error":"busy"})"));
         },
         "Der Server für Zusammenfassungen hat die Anfrage mit einem Fehler beantwortet."},
        {"HTML page",
         [](StandInConnection& connection) {
             connection.send(httpAnswer(200, "text/html", "<html><body>Proxy</body></html>"));
         },
         "Der Server für Zusammenfassungen hat keine gültige Antwort geschickt."},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        std::unique_ptr<StandInServer> standIn;
        std::string url = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort());
        if (failure.answer) {
            standIn = std::make_unique<StandInServer>(
                [answer = failure.answer](const StandInRequest&, StandInConnection& connection) {
                    answer(connection);
                });
            url = standIn->url();
        }
        Home home;
        auto variables = recogniserVariables();
        variables.push_back("TRANSCRIBER_SUMMARY_SERVER=" + url);
        const json done = doneLineOfCall(home.environment(variables));
        EXPECT_EQ(done.value("summaryStatus", ""), "failed") << done.dump();
        EXPECT_EQ(done.value("summaryError", ""), failure.summaryError) << done.dump();
        EXPECT_FALSE(done.contains("summary")) << done.dump();
    }
}

TEST_F(ServerToolTest, ASummaryFromLlamaServerHasTheSchemasShape) {
    Home home;
    auto variables = recogniserVariables();
    variables.push_back("TRANSCRIBER_SUMMARY_SERVER=" + server_->url());
    const json done = doneLineOfCall(home.environment(variables));
    ASSERT_EQ(done.value("summaryStatus", ""), "done") << done.dump();
    EXPECT_FALSE(done.contains("summaryError"));
    const json& summary = done.at("summary");
    ASSERT_TRUE(summary.is_object());
    EXPECT_EQ(summary.size(), 5U) << summary.dump();
    EXPECT_TRUE(summary.at("concern").is_string());
    EXPECT_TRUE(summary.at("callbackNeeded").is_boolean());
    EXPECT_TRUE(summary.at("callbackNote").is_string());
    for (const char* list : {"agreements", "todos"}) {
        ASSERT_TRUE(summary.at(list).is_array()) << list;
        for (const json& item : summary.at(list)) {
            EXPECT_TRUE(item.is_string()) << list;
        }
    }
}

// How the operator named the server for a capability report, and what it must say.
struct ReportedServer {
    const char* what;
    enum class Server { nothingListens, silent, llamaServer } server;
    bool stored;  // in the user's configuration instead of the environment
    const char* summary;
};

TEST_F(ServerToolTest, TheCapabilityReportAsksTheServer) {
    using Server = ReportedServer::Server;
    const std::vector<ReportedServer> rows{
        {"nothing listens", Server::nothingListens, false, "modelNotReady"},
        {"silent server", Server::silent, false, "modelNotReady"},
        {"llama-server", Server::llamaServer, false, "available"},
        {"llama-server, stored choice", Server::llamaServer, true, "available"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::optional<StandInServer> silent;
        std::string url = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort());
        if (row.server == Server::silent) {
            silent.emplace(
                [](const StandInRequest&, StandInConnection& connection) { connection.hang(); });
            url = silent->url();
        } else if (row.server == Server::llamaServer) {
            url = server_->url();
        }
        Home home;
        std::vector<std::string> variables;
        if (row.stored) {
            ASSERT_EQ(SummaryServerChoice(home.configuration()).choose({url, false, ""}),
                      std::nullopt);
        } else {
            variables.push_back("TRANSCRIBER_SUMMARY_SERVER=" + url);
        }
        ToolProcess tool(TRANSCRIBER_TOOL, {"--capabilities"}, home.environment(variables));
        // The health check is bounded to about a second: a tool still running here has hung.
        const auto outcome = tool.finish(false, std::chrono::seconds(30));
        EXPECT_EQ(outcome.exitStatus, 0);
        EXPECT_EQ(outcome.standardError, "");
        ASSERT_EQ(outcome.lines.size(), 1U);
        EXPECT_EQ(json::parse(outcome.lines[0]).value("summary", ""), row.summary)
            << outcome.lines[0];
    }
}

}  // namespace
}  // namespace transcriber::testing
