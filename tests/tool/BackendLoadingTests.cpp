// Where the production tool takes its CPU code from: only the folder of its own executable. A
// module planted in the host's working directory or named in GGML_BACKEND_PATH must never be
// loaded, also not when the tool's own folder holds no usable module, and without a CPU backend
// the tool reports that it cannot transcribe instead of crashing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/tool/ToolProcess.h"

namespace transcriber::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BackendLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per test: ctest may run the tests of this file at the same time.
        root_ = fs::path(::testing::TempDir()) /
                (std::string("transcriber-backend-loading-") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* folder : {"host", "elsewhere", "bare-tool", "home"}) {
            fs::create_directories(root_ / folder);
        }
        // The planted module under a name the loader looks for, in the host's working directory,
        // and once more where GGML_BACKEND_PATH points.
        fs::copy_file(PLANTED_BACKEND, root_ / "host" / "libggml-cpu-planted.so");
        fs::copy_file(PLANTED_BACKEND, root_ / "elsewhere" / "libggml-cpu-planted.so");
        // The tool alone, without the modules that belong beside it.
        fs::copy_file(TRANSCRIBER_TOOL, root_ / "bare-tool" / "transcriber-tool");
        fs::permissions(root_ / "bare-tool" / "transcriber-tool", fs::perms::owner_exec,
                        fs::perm_options::add);
        previousDirectory_ = fs::current_path();
        fs::current_path(root_ / "host");  // the child starts here
    }
    void TearDown() override { fs::current_path(previousDirectory_); }

    ToolProcess::Outcome run(const fs::path& tool, const std::vector<std::string>& arguments,
                             const std::string& input) {
        const fs::path home = root_ / "home";
        ToolProcess process(
            tool.string(), arguments,
            {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
             "XDG_DATA_DIRS=" + (home / "system").string(),
             "GGML_BACKEND_PATH=" + (root_ / "elsewhere" / "libggml-cpu-planted.so").string(),
             "PLANTED_BACKEND_MARKER=" + marker().string()});
        if (!input.empty()) {
            process.write(input);
        }
        return process.finish(true, std::chrono::seconds(60));
    }

    fs::path marker() const { return root_ / "planted-module-loaded"; }

    fs::path root_;
    fs::path previousDirectory_;
};

TEST_F(BackendLoading, ToolUsesItsOwnModulesAndIgnoresPlantedOnes) {
    const auto outcome = run(TRANSCRIBER_TOOL, {"--capabilities"}, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardError, "");
    ASSERT_EQ(outcome.lines.size(), 1U);
    EXPECT_NE(json::parse(outcome.lines[0]).at("engine"), "none");
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(BackendLoading, WithoutItsOwnModulesTheToolCannotTranscribeAndLoadsNothingElse) {
    const fs::path bareTool = root_ / "bare-tool" / "transcriber-tool";
    const auto report = run(bareTool, {"--capabilities"}, "");
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.standardError, "");
    ASSERT_EQ(report.lines.size(), 1U);
    EXPECT_EQ(json::parse(report.lines[0]), (json{{"transcription", "unsupported"},
                                                  {"engine", "none"},
                                                  {"summary", "deviceNotEligible"}}));

    const auto call = run(bareTool, {"--rate", "16000"}, frame('E', R"({"noticeSeconds":0})"));
    EXPECT_EQ(call.exitStatus, 1);
    EXPECT_EQ(call.standardError, "");
    ASSERT_EQ(call.lines.size(), 1U);
    EXPECT_EQ(json::parse(call.lines[0]).at("type"), "error");
    EXPECT_FALSE(fs::exists(marker()));
}

}  // namespace
}  // namespace transcriber::testing
