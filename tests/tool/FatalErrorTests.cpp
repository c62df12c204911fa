// The fatal path from any thread: what reaches standard output and the exit status when a
// failure escapes a worker thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <thread>

#include "tool/FatalError.h"

namespace transcriber {
namespace {

// Runs `failure` in a child process whose standard output goes to a file and returns that
// file's text; the child must end with status 1 and write nothing to standard error.
std::string outputOfFatalChild(const std::function<void()>& failure) {
    const auto file = std::filesystem::path(::testing::TempDir()) / "fatal-error-output";
    std::filesystem::remove(file);
    EXPECT_EXIT(
        {
            const int output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(output, STDOUT_FILENO);
            endTerminateWithError();
            failure();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "^$");
    std::ifstream input(file);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

TEST(FatalError, BadAllocEscapingAWorkerThreadEndsInTheMemoryLine) {
    // The child starts a thread. Emulated (a cross build), the test cannot run its own foreign
    // executable again as the thread-safe style does; it forks only, as the default style does.
#ifndef TRANSCRIBER_TEST_EMULATOR
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    const std::string output = outputOfFatalChild([] {
        std::thread worker([] { throw std::bad_alloc(); });
        worker.join();
    });
    EXPECT_EQ(output, std::string(R"({"message":")") + outOfMemory + R"(","type":"error"})" + "\n");
}

}  // namespace
}  // namespace transcriber
