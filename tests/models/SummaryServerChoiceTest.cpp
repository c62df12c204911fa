#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "models/SummaryServerChoice.h"
#include "tests/models/AssetTestSupport.h"

namespace transcriber {
namespace {

namespace fs = std::filesystem;

TEST(SummaryServerChoiceTest, OnlyPlainWebAddressesWithoutCredentialsAreStored) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://llm.example:8443", true},
        {"http://10.0.0.5:8080/", true},
        {"https://[::1]:8443/base", true},
        {"ftp://llm.example", false},
        {"file:///etc/passwd", false},
        {"llm.example:8080", false},
        {"https://", false},
        {"https://user:secret@llm.example", false},
        {"https://llm.example/ x", false},
        {"https://llm.example\r\nX-Injected: 1", false},
    };
    test::TemporaryDirectory root;
    const SummaryServerChoice choice(root.path() / "config");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(!choice.choose({c.url, false, ""}).has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(choice.stored()->url, c.url);
        }
    }
}

TEST(SummaryServerChoiceTest, PlantedLinksAndFoldersOthersMayWriteAreNotTrusted) {
    test::TemporaryDirectory root;
    const fs::path folder = root.path() / "config";
    const SummaryServerChoice choice(folder);
    ASSERT_FALSE(choice.choose({"https://llm.example", true, "qwen3"}).has_value());
    EXPECT_EQ(choice.stored(), (SummaryServerAddress{"https://llm.example", true, "qwen3"}));
    const fs::path bait = root.path() / "bait";
    test::writeFile(bait, "geheim\n");

    fs::create_symlink(bait, choice.keyFile());
    EXPECT_EQ(choice.apiKey(), std::nullopt) << "a key read through a planted link";
    fs::remove(choice.keyFile());
    test::writeFile(choice.keyFile(), "geheim\n");
    EXPECT_EQ(choice.apiKey(), "geheim");
    test::writeFile(choice.keyFile(), "geheim\r\nX-Injected: 1\n");
    EXPECT_EQ(choice.apiKey(), std::nullopt) << "a key that would add a header line";

    fs::permissions(folder, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(choice.stored(), std::nullopt);
    fs::permissions(folder, fs::perms::others_write, fs::perm_options::remove);

    fs::remove(choice.choiceFile());
    fs::create_symlink(bait, choice.choiceFile());
    EXPECT_EQ(choice.stored(), std::nullopt);
    EXPECT_FALSE(choice.forget().has_value());
    EXPECT_TRUE(fs::exists(bait)) << "forgetting removed what the link named";
}

}  // namespace
}  // namespace transcriber
