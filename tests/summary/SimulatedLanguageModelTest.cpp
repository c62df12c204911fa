#include <gtest/gtest.h>

#include <fstream>

#include "base/DescribedError.h"
#include "summary/CallSummarizer.h"
#include "summary/simulated/SimulatedLanguageModel.h"

namespace transcriber {
namespace {

using Json = nlohmann::json;

std::string scenarioError(const Json& section) {
    try {
        SimulatedLanguageModel::fromScenario(section);
    } catch (const DescribedError& error) {
        return error.what();
    }
    return "no error";
}

TEST(SimulatedLanguageModelTest, ScenarioScriptsAvailabilityAnswersAndFailure) {
    const auto model = SimulatedLanguageModel::fromScenario(Json::parse(R"({
        "availability": ["modelNotReady", "somethingNew", "available"],
        "supportsLocale": false,
        "answers": [{"concern": "eins", "agreements": [], "todos": [], "callbackNeeded": false,
                     "callbackNote": ""}],
        "failure": {"request": 2, "description": "Zweite Anfrage scheitert."}
    })"));
    EXPECT_EQ(model->unavailability(), SummaryUnavailable::modelNotReady);
    EXPECT_EQ(model->unavailability(), SummaryUnavailable::other);
    EXPECT_EQ(model->unavailability(), SummaryUnavailable::localeNotSupported);

    EXPECT_EQ(CallSummarizer::summarize(*model, "a", false).concern, "eins");
    try {
        CallSummarizer::summarize(*model, "b", false);
        ADD_FAILURE() << "the second request must fail";
    } catch (const DescribedError& error) {
        EXPECT_STREQ(error.what(), "Zweite Anfrage scheitert.");
    }
    EXPECT_EQ(CallSummarizer::summarize(*model, "c", false).concern, "eins")
        << "last answer repeats";
}

TEST(SimulatedLanguageModelTest, AbsentSectionGivesAnAvailableModelWithADefaultAnswer) {
    const auto model = SimulatedLanguageModel::fromScenario(nullptr);
    EXPECT_EQ(model->unavailability(), std::nullopt);
    EXPECT_EQ(CallSummarizer::summarize(*model, "x", false).concern, "Simuliertes Gespräch.");
}

TEST(SimulatedLanguageModelTest, AsksForGermanOnlyOfAUsableModelAndAfreshEveryTime) {
    using Reason = SummaryUnavailable;
    const std::optional<Reason> usable;
    struct Case {
        const char* name;
        std::optional<Reason> model;
        bool supportsGerman;
        std::optional<Reason> expected;
        bool localeAsked;
    };
    const std::vector<Case> cases{
        {"available, German", usable, true, usable, true},
        {"available, no German", usable, false, Reason::localeNotSupported, true},
        {"ineligible device without German", Reason::deviceNotEligible, false,
         Reason::deviceNotEligible, false},
        {"not ready", Reason::modelNotReady, false, Reason::modelNotReady, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedLanguageModel engine;
        engine.setAvailability({c.model});
        engine.setSupportsLocale(c.supportsGerman);
        EXPECT_EQ(engine.unavailability(), c.expected);
        EXPECT_EQ(engine.localeQueries(), c.localeAsked ? 1U : 0U);
    }
    SimulatedLanguageModel changing;
    changing.setAvailability({Reason::modelNotReady, usable});
    EXPECT_EQ(changing.unavailability(), Reason::modelNotReady);
    EXPECT_EQ(changing.unavailability(), usable);
}

TEST(SimulatedLanguageModelTest, MalformedSectionsAreRejectedWithGermanText) {
    const std::string prefix = "Szenariodatei, Abschnitt „languageModel“: ";
    const std::vector<std::pair<Json, std::string>> cases{
        {Json::array(), "der Abschnitt muss ein Objekt sein."},
        {{{"answer", Json::array()}}, "unbekannter Schlüssel „answer“."},
        {{{"answers", Json::object()}}, "„answers“ muss eine Liste sein."},
        {{{"availability", 3}}, "„availability“ muss ein Text oder eine Liste von Texten sein."},
        {{{"availability", Json::array()}}, "„availability“ darf keine leere Liste sein."},
        {{{"supportsLocale", "ja"}}, "„supportsLocale“ muss true oder false sein."},
        {{{"failure", {{"request", 0}}}}, "„failure.request“ muss eine ganze Zahl ab 1 sein."},
        {{{"failure", {{"request", 1}, {"why", "x"}}}},
         "unbekannter Schlüssel „why“ in „failure“."},
        {{{"recordRequestsTo", ""}}, "„recordRequestsTo“ muss ein Dateipfad sein."},
    };
    for (const auto& [section, error] : cases) {
        SCOPED_TRACE(section.dump());
        EXPECT_EQ(scenarioError(section), prefix + error);
    }
}

TEST(SimulatedLanguageModelTest, RecordsEachRequestAsAJsonLine) {
    const auto file = std::filesystem::path(testing::TempDir()) / "summary-requests.jsonl";
    std::filesystem::remove(file);
    const auto model =
        SimulatedLanguageModel::fromScenario(Json{{"recordRequestsTo", file.string()}});
    CallSummarizer::summarize(*model, "erste", false);
    CallSummarizer::summarize(*model, std::string("zweite \xff"), true);

    std::ifstream in(file);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Json::parse(line));
    }
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["session"], 1);
    EXPECT_EQ(lines[0]["instructions"], std::string(CallSummarizer::instructions));
    EXPECT_EQ(lines[0]["prompt"], "Fasse dieses Telefonat zusammen:\n\nerste");
    EXPECT_EQ(lines[0]["includeSchemaInPrompt"], true);
    EXPECT_EQ(lines[0]["schema"]["title"], "CallSummaryDraft");
    EXPECT_EQ(lines[0]["options"],
              Json::parse(R"({"sampling":null,"temperature":null,"maximumResponseTokens":null})"));
    EXPECT_EQ(lines[1]["session"], 2);
    EXPECT_EQ(lines[1]["prompt"],
              "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\nzweite \uFFFD");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace transcriber
