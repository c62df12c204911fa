#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/DescribedError.h"
#include "tool/SummaryServerSetup.h"

namespace transcriber {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        char pattern[] = "/tmp/summary-server-setup-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

EnvironmentLookup environmentOf(const std::map<std::string, std::string>& variables) {
    return [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

TEST(SummaryServerSetupTest, TheEnvironmentComesBeforeTheStoredChoiceAndItsKeyFile) {
    Folder folder;
    const SummaryServerChoice choice(folder.path / "config");
    EXPECT_EQ(configuredSummaryServer(choice, environmentOf({})), std::nullopt)
        << "without a choice the summary stays on this machine";

    ASSERT_FALSE(choice.choose({"https://stored.example", true, "qwen3"}).has_value());
    std::ofstream(choice.keyFile()) << "aus-der-datei\n";
    auto settings = configuredSummaryServer(choice, environmentOf({}));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->url, "https://stored.example");
    EXPECT_EQ(settings->api, ServerApi::openAiChat);
    EXPECT_EQ(settings->model, "qwen3");
    EXPECT_EQ(settings->apiKey, "aus-der-datei");

    settings = configuredSummaryServer(
        choice, environmentOf({{"TRANSCRIBER_SUMMARY_SERVER", "http://127.0.0.1:8080"},
                               {"TRANSCRIBER_SUMMARY_SERVER_KEY", "aus-der-umgebung"}}));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->url, "http://127.0.0.1:8080");
    EXPECT_EQ(settings->api, ServerApi::llamaServer);
    EXPECT_EQ(settings->apiKey, "aus-der-umgebung");

    for (const auto& [name, value] :
         std::map<std::string, std::string>{{"TRANSCRIBER_SUMMARY_SERVER", "ftp://x"},
                                            {"TRANSCRIBER_SUMMARY_SERVER_KEY", "a\r\nb: c"}}) {
        std::map<std::string, std::string> variables{
            {"TRANSCRIBER_SUMMARY_SERVER", "https://env.example"}};
        variables[name] = value;
        EXPECT_THROW(configuredSummaryServer(choice, environmentOf(variables)), DescribedError)
            << name;
    }
}

}  // namespace
}  // namespace transcriber
