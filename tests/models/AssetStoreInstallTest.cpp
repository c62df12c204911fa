#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "models/AssetError.h"
#include "models/AssetStore.h"
#include "tests/models/AssetTestSupport.h"

namespace transcriber {
namespace {

using test::LoopbackHttpServer;

class AssetStoreInstallTest : public ::testing::Test {
  protected:
    void SetUp() override { served.publish(server); }

    AssetStore store() const {
        return AssetStore(test::locationsIn(root.path()), served.catalogue(server));
    }
    std::filesystem::path user(const std::string& name) const {
        return root.path() / "user" / name;
    }

    std::vector<std::string> rangesFor(const std::string& path) const {
        std::vector<std::string> ranges;
        for (const auto& request : server.requests()) {
            if (request.path == path) {
                ranges.push_back(request.range);
            }
        }
        return ranges;
    }

    void expectNothingUsable(const AssetStore& assets) const {
        EXPECT_EQ(assets.status("speech"), AssetStatus::supported);
        EXPECT_THROW(assets.path("speech", ModelRole::recogniser), AssetError);
    }

    test::TemporaryDirectory root;
    LoopbackHttpServer server;
    test::ServedSet served;
};

AssetError::Kind installFailure(const AssetStore& assets) {
    try {
        assets.install("speech");
    } catch (const AssetError& error) {
        // No URL, address or English transport text may reach the host.
        EXPECT_EQ(std::string(error.what()), AssetError::description(error.kind()));
        EXPECT_EQ(error.detail().find("127.0.0.1"), std::string::npos) << error.detail();
        return error.kind();
    }
    ADD_FAILURE() << "install succeeded";
    return AssetError::Kind::unknownSet;
}

TEST_F(AssetStoreInstallTest, InstallsEveryFileVerifiedWithProgressOverTheWholeSet) {
    const AssetStore assets = store();
    std::vector<double> fractions;
    assets.install("speech", [&](double fraction) { fractions.push_back(fraction); });

    EXPECT_EQ(assets.status("speech"), AssetStatus::installed);
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::voiceActivity)), served.vad);
    EXPECT_EQ(assets.path("speech", ModelRole::voiceActivity), user("vad.bin"));
    EXPECT_FALSE(std::filesystem::exists(user("model.bin.partial")));

    ASSERT_GE(fractions.size(), 3U);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GE(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
    // The model is 87 % of the set: progress must not reach 1 with the first file.
    EXPECT_LT(std::count(fractions.begin(), fractions.end(), 1.0), 2);
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(),
                            [](double f) { return f > 0.8 && f < 0.95; }));

    // Already installed: nothing is fetched and progress is not called.
    const auto requestsBefore = server.requests().size();
    assets.install("speech", [](double) { ADD_FAILURE() << "progress after install"; });
    EXPECT_EQ(server.requests().size(), requestsBefore);
}

TEST_F(AssetStoreInstallTest, ChecksumMismatchInstallsNothingAndDropsTheBadBytes) {
    server.serve("/vad.bin", test::patternBytes(served.vad.size(), 99));
    const AssetStore assets = store();
    EXPECT_EQ(installFailure(assets), AssetError::Kind::checksumMismatch);
    expectNothingUsable(assets);
    EXPECT_FALSE(std::filesystem::exists(user("vad.bin")));
    EXPECT_FALSE(std::filesystem::exists(user("vad.bin.partial")));
}

TEST_F(AssetStoreInstallTest, ServerErrorsFailWithGermanDescriptions) {
    struct Case {
        const char* name;
        std::function<void(LoopbackHttpServer&)> breakServer;
        AssetError::Kind expected;
        const char* detail;
    };
    const Case cases[] = {
        {"not found", [](LoopbackHttpServer& s) { s.failWith("/model.bin", 404); },
         AssetError::Kind::downloadFailed, "Status 404"},
        {"announces more bytes than pinned",
         [](LoopbackHttpServer& s) { s.serve("/model.bin", test::patternBytes(300 * 1024, 1)); },
         AssetError::Kind::downloadFailed, "nicht die Länge"},
        {"sends more bytes than pinned without announcing a length",
         [](LoopbackHttpServer& s) {
             s.respondVerbatim("/model.bin", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                                 test::patternBytes(300 * 1024, 1));
         },
         AssetError::Kind::checksumMismatch, "mehr Daten"},
        {"redirect to plain http elsewhere",
         [](LoopbackHttpServer& s) { s.redirect("/model.bin", "http://example.org/model.bin"); },
         AssetError::Kind::downloadFailed, "unsichere Adresse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory fresh;
        LoopbackHttpServer broken;
        served.publish(broken);
        c.breakServer(broken);
        const AssetStore assets(test::locationsIn(fresh.path()), served.catalogue(broken));
        try {
            assets.install("speech");
            ADD_FAILURE() << "install succeeded";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.kind(), c.expected);
            EXPECT_NE(error.detail().find(c.detail), std::string::npos) << error.detail();
            EXPECT_EQ(std::string(error.what()), AssetError::description(c.expected));
        }
        expectNothingUsable(assets);
        EXPECT_FALSE(std::filesystem::exists(fresh.path() / "user" / "model.bin"));
    }
}

TEST_F(AssetStoreInstallTest, UnreachableServerFailsAsDownloadFailure) {
    ModelFile entry = served.modelEntry(server);
    {
        LoopbackHttpServer closed;
        entry.url = closed.url("/model.bin");
    }
    const AssetStore assets(test::locationsIn(root.path()),
                            ModelCatalogue({ModelSet{"speech", "", {entry}}}));
    EXPECT_EQ(installFailure(assets), AssetError::Kind::downloadFailed);
    EXPECT_THROW(assets.install("other"), AssetError);
}

TEST_F(AssetStoreInstallTest, FileLargerThanTheFreeSpaceIsNotStarted) {
    ModelFile huge = served.modelEntry(server);
    huge.size = std::uint64_t{1} << 60;
    const AssetStore assets(test::locationsIn(root.path()),
                            ModelCatalogue({ModelSet{"speech", "", {huge}}}));
    EXPECT_EQ(installFailure(assets), AssetError::Kind::storageFailed);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AssetStoreInstallTest, BrokenTransfersResumeWithRangeWithinAndAcrossCalls) {
    // Three attempts per call: each gets 64 KiB before the connection drops.
    server.cutResponses(3, 64 * 1024);
    const AssetStore assets = store();
    EXPECT_EQ(installFailure(assets), AssetError::Kind::downloadFailed);
    expectNothingUsable(assets);
    EXPECT_EQ(std::filesystem::file_size(user("model.bin.partial")), 3U * 64 * 1024);
    EXPECT_EQ(assets.inspect("speech").front().partialBytes, 3U * 64 * 1024);

    assets.install("speech");
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
    EXPECT_EQ(rangesFor("/model.bin"),
              (std::vector<std::string>{"", "bytes=65536-", "bytes=131072-", "bytes=196608-"}));
}

TEST_F(AssetStoreInstallTest, ServerIgnoringRangeStartsThePartialFileOver) {
    test::writeFile(user("model.bin.partial"), std::string(5000, 'x'));
    server.ignoreRange(true);
    const AssetStore assets = store();
    assets.install("speech");
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
    EXPECT_EQ(rangesFor("/model.bin"), std::vector<std::string>{"bytes=5000-"});
}

TEST_F(AssetStoreInstallTest, PartialFileWithWrongBytesIsDiscardedNotResumedForever) {
    test::writeFile(user("model.bin.partial"), std::string(5000, 'x'));
    const AssetStore assets = store();
    EXPECT_EQ(installFailure(assets), AssetError::Kind::checksumMismatch);
    EXPECT_FALSE(std::filesystem::exists(user("model.bin.partial")));
    assets.install("speech");
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
}

TEST_F(AssetStoreInstallTest, PartialFileLongerThanTheModelStartsOver) {
    test::writeFile(user("model.bin.partial"), std::string(served.model.size() + 10, 'x'));
    const AssetStore assets = store();
    assets.install("speech");
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
    EXPECT_EQ(rangesFor("/model.bin"), std::vector<std::string>{""});
}

// A throwing progress callback cancels the install; the exception must come back through libcurl.
TEST_F(AssetStoreInstallTest, ThrowingProgressCallbackCancelsAndKeepsThePartialDownload) {
    struct Cancelled {};
    const AssetStore assets = store();
    EXPECT_THROW(assets.install("speech",
                                [](double fraction) {
                                    if (fraction > 0.2) throw Cancelled{};
                                }),
                 Cancelled);
    expectNothingUsable(assets);
    EXPECT_GT(std::filesystem::file_size(user("model.bin.partial")), 0U);
    assets.install("speech");
    EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
}

// What an install leaves when a server answers with something that cannot be the pinned file.
struct ForeignAnswer {
    const char* name;
    std::size_t keptBytes;  // good bytes in the partial file before the install
    std::string response;
};

std::string answer(const std::string& head, const std::string& body) {
    return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(AssetStoreInstallTest, ResponsesThatCannotBeThePinnedFileAreNeverKept) {
    const std::string portal = "<html><body>Bitte melden Sie sich im WLAN an.</body></html>";
    const std::size_t size = served.model.size();
    const std::size_t kept = 64 * 1024;
    const ForeignAnswer cases[] = {
        {"login page", 0, answer("200 OK\r\nContent-Type: text/html", portal)},
        {"login page without a type", 0, answer("200 OK", portal)},
        {"web page of the pinned length", 0,
         answer("200 OK\r\nContent-Type: text/html; charset=utf-8", std::string(size, 'x'))},
        {"login page instead of the rest", kept,
         answer("200 OK\r\nContent-Type: text/html", portal)},
        {"range of a file of another size", kept,
         answer("206 Partial Content\r\nContent-Range: bytes " + std::to_string(kept) + "-" +
                    std::to_string(size) + "/" + std::to_string(size + 1),
                served.model.substr(kept) + "x")},
    };
    for (const ForeignAnswer& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory fresh;
        LoopbackHttpServer portalServer;
        served.publish(portalServer);
        portalServer.respondVerbatim("/model.bin", c.response);
        const std::filesystem::path partial = fresh.path() / "user" / "model.bin.partial";
        if (c.keptBytes > 0) {
            test::writeFile(partial, served.model.substr(0, c.keptBytes));
        }
        const AssetStore assets(test::locationsIn(fresh.path()), served.catalogue(portalServer));

        try {
            assets.install("speech");
            ADD_FAILURE() << "install succeeded";
        } catch (const AssetError& error) {
            EXPECT_EQ(error.kind(), AssetError::Kind::downloadFailed) << error.detail();
        }
        // Nothing of the answer is kept: the next attempt resumes after good bytes only.
        EXPECT_EQ(test::readFile(partial), served.model.substr(0, c.keptBytes));

        portalServer.serve("/model.bin", served.model);
        assets.install("speech");
        EXPECT_EQ(test::readFile(assets.path("speech", ModelRole::recogniser)), served.model);
        const auto requests = portalServer.requests();
        ASSERT_EQ(requests.size(), 3U);
        EXPECT_EQ(requests[1].range,
                  c.keptBytes == 0 ? "" : "bytes=" + std::to_string(c.keptBytes) + "-");
    }
}

TEST_F(AssetStoreInstallTest, LinksPlantedInTheStoreAreNeverFollowedNorInstalled) {
    struct Case {
        const char* link;
        std::optional<std::string> target;  // the linked file's bytes; nothing: it does not exist
    };
    const Case cases[] = {
        {"model.bin.partial", "wertvoll"},
        {"model.bin.partial", std::nullopt},
        {"model.bin", served.model},  // a correct copy elsewhere still is not the store's own
        {"model.bin.verified.tmp", "wertvoll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        test::TemporaryDirectory fresh;
        const std::filesystem::path target = fresh.path() / "elsewhere";
        const std::filesystem::path user = fresh.path() / "user";
        if (c.target) {
            test::writeFile(target, *c.target);
        }
        std::filesystem::create_directories(user);
        std::filesystem::create_symlink(target, user / c.link);
        const AssetStore assets(test::locationsIn(fresh.path()), served.catalogue(server));

        assets.install("speech");
        EXPECT_EQ(assets.path("speech", ModelRole::recogniser), user / "model.bin");
        EXPECT_TRUE(
            std::filesystem::is_regular_file(std::filesystem::symlink_status(user / "model.bin")));
        EXPECT_EQ(test::readFile(user / "model.bin"), served.model);
        EXPECT_EQ(std::filesystem::exists(target), c.target.has_value());
        if (c.target) {
            EXPECT_EQ(test::readFile(target), *c.target);
        }
    }
}

TEST_F(AssetStoreInstallTest, ALinkInPlaceOfTheLockFileIsRefused) {
    const std::filesystem::path target = root.path() / "elsewhere";
    std::filesystem::create_directories(user(""));
    std::filesystem::create_symlink(target, user(".speech.lock"));
    const AssetStore assets = store();
    EXPECT_EQ(installFailure(assets), AssetError::Kind::storageFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AssetStoreInstallTest, AStoreFolderOthersMayWriteToIsRefusedAndItsFilesIgnored) {
    struct Case {
        const char* name;
        std::filesystem::perms permissions;
        uid_t owner;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"writable by others", perms::owner_all | perms::others_all, ::geteuid()},
        {"writable by the group", perms::owner_all | perms::group_all, ::geteuid()},
        {"owned by someone else", perms::owner_all, ::geteuid() + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory fresh;
        const std::filesystem::path user = fresh.path() / "user";
        test::writeFile(user / "model.bin", served.model);
        test::writeFile(user / "vad.bin", served.vad);
        std::filesystem::permissions(user, c.permissions);
        // Changing the owner needs privileges; without them the case cannot be set up.
        if (c.owner != ::geteuid() && ::chown(user.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
            continue;
        }
        const AssetStore assets(test::locationsIn(fresh.path()), served.catalogue(server));

        EXPECT_EQ(assets.status("speech"), AssetStatus::supported);
        EXPECT_EQ(installFailure(assets), AssetError::Kind::unsafeDirectory);
        EXPECT_THROW(assets.remove("speech"), AssetError);
        EXPECT_TRUE(std::filesystem::exists(user / "model.bin"));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AssetStoreInstallTest, ConcurrentInstallersDownloadOnceAndBothSucceed) {
    server.holdNextResponse(50 * 1024);
    const AssetStore first = store();
    const AssetStore second = store();
    std::thread firstInstaller([&] { EXPECT_NO_THROW(first.install("speech")); });
    server.waitUntilHeld();

    EXPECT_EQ(store().status("speech"), AssetStatus::downloading);
    std::atomic<bool> secondDone{false};
    std::thread secondInstaller([&] {
        EXPECT_NO_THROW(second.install("speech"));
        secondDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondDone) << "second installer did not wait for the first";
    server.release();
    firstInstaller.join();
    secondInstaller.join();

    EXPECT_EQ(second.status("speech"), AssetStatus::installed);
    EXPECT_EQ(test::readFile(second.path("speech", ModelRole::recogniser)), served.model);
    EXPECT_EQ(rangesFor("/model.bin").size(), 1U);
    EXPECT_EQ(rangesFor("/vad.bin").size(), 1U);
}

}  // namespace
}  // namespace transcriber
