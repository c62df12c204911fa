#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "models/SummaryServerChoice.h"
#include "models/command/ModelsCommand.h"
#include "models/command/ProgressBar.h"
#include "tests/models/AssetTestSupport.h"

namespace transcriber {
namespace {

TEST(ProgressBarTest, LinesForFractionsIncludingOutOfRangeValues) {
    const struct {
        double fraction;
        const char* line;
    } cases[] = {
        {0.0, "[----------]   0 %   0,0 von 181,3 MiB"},
        {0.5, "[#####-----]  50 %   90,6 von 181,3 MiB"},
        {0.999, "[#########-]  99 %   181,1 von 181,3 MiB"},
        {1.0, "[##########] 100 %   181,3 von 181,3 MiB"},
        {1.5, "[##########] 100 %   181,3 von 181,3 MiB"},
        {-0.2, "[----------]   0 %   0,0 von 181,3 MiB"},
        {std::nan(""), "[----------]   0 %   0,0 von 181,3 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressBarLine(c.fraction, 190'085'487, 10), c.line) << c.fraction;
    }
}

class ModelsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { served.publish(server); }

    // The served set "speech", with standIn also a stand-in for it, "speech-vad", made of its
    // voice-activity model alone.
    ModelCatalogue catalogue() const {
        std::vector<ModelSet> sets = served.catalogue(server).sets();
        if (standIn) {
            sets.push_back({"speech-vad", "Nur VAD", {served.vadEntry(server)}, "speech"});
        }
        return ModelCatalogue(std::move(sets));
    }

    int run(std::vector<std::string> arguments, bool showProgress = false) {
        output.str("");
        errors.str("");
        const AssetStore store(test::locationsIn(root.path()), catalogue());
        const ModelChoice choice(root.path() / "config");
        const LiveCheck keepsUpLive = [this](const ModelSet&) { return keepsUp; };
        return runModelsCommand(arguments, store, choice, keepsUpLive, output, errors,
                                showProgress);
    }

    test::TemporaryDirectory root;
    test::LoopbackHttpServer server;
    test::ServedSet served;
    bool standIn = false;
    std::optional<bool> keepsUp;  // what the live check answers for every set
    std::ostringstream output;
    std::ostringstream errors;
};

TEST_F(ModelsCommandTest, InstallListAndRemoveASet) {
    EXPECT_EQ(run({"list"}), 0);
    EXPECT_NE(output.str().find("speech – Test: nicht installiert"), std::string::npos)
        << output.str();
    EXPECT_NE(output.str().find("model.bin  0,2 MiB  fehlt"), std::string::npos) << output.str();

    EXPECT_EQ(run({"install"}, true), 0);
    EXPECT_NE(output.str().find("„speech“ ist installiert."), std::string::npos) << output.str();
    EXPECT_NE(errors.str().find("100 %"), std::string::npos) << errors.str();

    EXPECT_EQ(run({"list"}), 0);
    EXPECT_NE(output.str().find("installiert: " + (root.path() / "user" / "model.bin").string()),
              std::string::npos);

    EXPECT_EQ(run({"install", "speech"}), 0);
    EXPECT_NE(output.str().find("bereits installiert"), std::string::npos);

    EXPECT_EQ(run({"remove", "speech"}), 0);
    EXPECT_NE(output.str().find("ist entfernt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "user" / "model.bin"));
    EXPECT_EQ(run({"remove"}), 0);
    EXPECT_NE(output.str().find("keine eigene Kopie"), std::string::npos);
}

TEST_F(ModelsCommandTest, UseChoosesTheSetThatInstallAndListFollow) {
    standIn = true;
    EXPECT_EQ(run({"use", "speech-vad"}), 0);
    EXPECT_NE(output.str().find("Für „speech“ wird jetzt „speech-vad“ verwendet."),
              std::string::npos)
        << output.str();
    EXPECT_NE(output.str().find("noch nicht installiert"), std::string::npos);

    EXPECT_EQ(run({"install"}), 0);
    EXPECT_NE(output.str().find("„speech-vad“ ist installiert."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "user" / "model.bin"));

    EXPECT_EQ(run({"list"}), 0);
    EXPECT_NE(output.str().find("speech-vad – Nur VAD: installiert (0,0 MiB), gewählt"),
              std::string::npos)
        << output.str();
    EXPECT_NE(output.str().find("speech – Test: nicht installiert (0,2 MiB)\n"), std::string::npos);

    EXPECT_EQ(run({"use", "speech"}), 0);
    EXPECT_EQ(run({"list"}), 0);
    EXPECT_NE(output.str().find("speech – Test: nicht installiert (0,2 MiB), gewählt"),
              std::string::npos)
        << output.str();
}

// The warning follows the tool's live rule: only a "no" warns, and it names the set and the
// recogniser the tool falls back to.
TEST_F(ModelsCommandTest, UseWarnsOnlyWhenTheChosenSpeechSetCannotKeepUpHere) {
    standIn = true;
    const std::string warning =
        "Achtung: „speech-vad“ hält auf diesem Rechner bei einem Anruf nicht Schritt";
    for (const std::optional<bool> answer :
         {std::optional<bool>(false), std::optional<bool>(true), std::optional<bool>()}) {
        keepsUp = answer;
        EXPECT_EQ(run({"use", "speech-vad"}), 0);
        EXPECT_EQ(errors.str().find(warning) != std::string::npos, answer == false) << errors.str();
        EXPECT_NE(output.str().find("Für „speech“ wird jetzt „speech-vad“ verwendet."),
                  std::string::npos);
    }
    keepsUp = false;
    EXPECT_EQ(run({"use", "speech"}), 0);
    EXPECT_NE(errors.str().find("verwendet hier deshalb die Diktiererkennung („dictation“)"),
              std::string::npos)
        << errors.str();
}

TEST_F(ModelsCommandTest, FailuresAndWrongUsage) {
    server.failWith("/vad.bin", 404);
    EXPECT_EQ(run({"install"}), 1);
    EXPECT_NE(errors.str().find("Fehler: Das Modell konnte nicht heruntergeladen werden."),
              std::string::npos);
    EXPECT_NE(errors.str().find("vad.bin: Der Server antwortete mit dem Status 404."),
              std::string::npos)
        << errors.str();

    EXPECT_EQ(run({"install", "nonexistent"}), 1);
    EXPECT_NE(errors.str().find("Unbekanntes Modell „nonexistent“. Verfügbar: speech"),
              std::string::npos);

    EXPECT_EQ(run({"use", "nonexistent"}), 1);
    EXPECT_NE(errors.str().find("Unbekanntes Modell „nonexistent“."), std::string::npos);

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{},
                                                  {"fetch"},
                                                  {"list", "speech"},
                                                  {"install", "a", "b"},
                                                  {"use"}}) {
        EXPECT_EQ(run(wrong), 2);
        EXPECT_NE(errors.str().find("Verwendung:"), std::string::npos);
    }
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(output.str().find("Verwendung:"), std::string::npos);
}

TEST_F(ModelsCommandTest, SummaryServerIsChosenShownAndForgotten) {
    const SummaryServerChoice stored(root.path() / "config");
    EXPECT_EQ(run({"summary-server", "https://llm.example:8443", "--openai", "--model", "qwen3"}),
              0);
    EXPECT_EQ(stored.stored(), (SummaryServerAddress{"https://llm.example:8443", true, "qwen3"}));
    EXPECT_NE(output.str().find("verlässt dabei diesen Rechner"), std::string::npos)
        << output.str();

    EXPECT_EQ(run({"summary-server", "https://user:pw@llm.example"}), 1);
    EXPECT_NE(errors.str().find("Passwort"), std::string::npos) << errors.str();
    EXPECT_EQ(run({"summary-server", "https://llm.example", "--temperature"}), 2);
    EXPECT_EQ(stored.stored()->url, "https://llm.example:8443") << "a refused address replaced it";

    EXPECT_EQ(run({"summary-server", "local"}), 0);
    EXPECT_EQ(stored.stored(), std::nullopt);
    EXPECT_EQ(run({"summary-server"}), 0);
    EXPECT_NE(output.str().find("auf diesem Rechner"), std::string::npos) << output.str();
}

}  // namespace
}  // namespace transcriber
