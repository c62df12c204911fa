#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/CoreClaims.h"
#include "tests/support/TemporaryDirectory.h"

namespace transcriber {
namespace {

// The claims folder inside a directory of the test's own.
class CoreClaimsFolder : public ::testing::Test {
  protected:
    const std::filesystem::path& parent() const { return directory_.path(); }
    std::filesystem::path folder() const { return parent() / "cores"; }

    const test::TemporaryDirectory directory_;
};

// Two instances on one folder stand for two calls' processes: a lock belongs to the open file.
TEST_F(CoreClaimsFolder, CallsShareTheCoresAndGetThemBackWhenAClaimEnds) {
    const CoreClaims first(folder(), 3);
    const CoreClaims second(folder(), 3);
    ASSERT_TRUE(first.shared());
    EXPECT_EQ(std::filesystem::status(folder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    CoreClaims::Held one = first.claim(1);
    EXPECT_EQ(one.count(), 1);
    CoreClaims::Held two = second.claim(4);
    EXPECT_EQ(two.count(), 2);  // what the first left
    EXPECT_EQ(first.claim(2).count(), 0);

    two = CoreClaims::Held();
    EXPECT_EQ(first.claim(2).count(), 2);
    one = CoreClaims::Held();
    EXPECT_EQ(second.claim(4).count(), 3);
}

// The kernel drops a process's claims when it ends, also when it is killed.
TEST_F(CoreClaimsFolder, AKilledProcessLeavesNoClaimBehind) {
    const CoreClaims claims(folder(), 2);
    int claimed[2];
    ASSERT_EQ(::pipe(claimed), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const CoreClaims own(folder(), 2);
        const CoreClaims::Held held = own.claim(2);
        const char count = static_cast<char>('0' + held.count());
        (void)!::write(claimed[1], &count, 1);
        ::pause();
        ::_exit(0);
    }
    char count = 0;
    ASSERT_EQ(::read(claimed[0], &count, 1), 1);
    EXPECT_EQ(count, '2');
    EXPECT_EQ(claims.claim(2).count(), 0);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(claimed[0]);
    ::close(claimed[1]);
    EXPECT_EQ(claims.claim(2).count(), 2);
}

// A folder another user could write to, or a link that points elsewhere, could be made to hold
// every claim: it shares nothing, and every claim is granted in full.
TEST_F(CoreClaimsFolder, AFolderOthersCouldTamperWithSharesNothing) {
    std::filesystem::create_directory(parent() / "open");
    std::filesystem::permissions(parent() / "open", std::filesystem::perms::all);
    std::filesystem::create_directory(parent() / "real");
    std::filesystem::create_directory_symlink(parent() / "real", parent() / "link");
    std::ofstream(parent() / "file") << "x";
    for (const char* name : {"open", "link", "file/below"}) {
        SCOPED_TRACE(name);
        const CoreClaims claims(parent() / name, 2);
        EXPECT_FALSE(claims.shared());
        const CoreClaims::Held held = claims.claim(2);
        EXPECT_EQ(held.count(), 2);
        EXPECT_EQ(claims.claim(2).count(), 2);
    }
    EXPECT_TRUE(std::filesystem::is_empty(parent() / "real"));
}

}  // namespace
}  // namespace transcriber
