#include <gtest/gtest.h>

#include "summary/CallSummaryDraft.h"
#include "summary/platform/GenerationError.h"

namespace transcriber {
namespace {

using Json = nlohmann::ordered_json;

Json fullContent() {
    return {{"concern", "Termin verschieben."},
            {"agreements", {"Neuer Termin am Montag.", ""}},
            {"todos", {"Sie: Unterlagen schicken bis Freitag."}},
            {"callbackNeeded", true},
            {"callbackNote", "Gegenstelle ruft morgen zurück."}};
}

std::string errorOf(const auto& action) {
    try {
        action();
    } catch (const GenerationError& error) {
        return error.what();
    }
    return "no error";
}

TEST(CallSummaryDraftTest, SchemaCarriesTheGermanDescriptionsInFieldOrder) {
    const auto schema = CallSummaryDraft::generationSchema();
    EXPECT_EQ(schema.type, "CallSummaryDraft");
    EXPECT_EQ(schema.description, "Sachliche Zusammenfassung eines Telefonats");
    const std::vector<GenerationSchema::Property> expected{
        {"concern", "Worum es in dem Gespräch ging, in ein oder zwei Sätzen.",
         GenerationValueType::text},
        {"agreements",
         "Getroffene Vereinbarungen, je Eintrag ein kurzer Satz. Leere Liste, wenn nichts "
         "vereinbart wurde.",
         GenerationValueType::textList},
        {"todos",
         "Offene Aufgaben. Jeder Eintrag beginnt mit der Seite, die die Aufgabe erledigt, also "
         "„Sie:“ oder „Gegenstelle:“, danach die Aufgabe und eine Frist, falls genannt. Leere "
         "Liste, wenn keine.",
         GenerationValueType::textList},
        {"callbackNeeded", "true, wenn ein Rückruf vereinbart oder erbeten wurde.",
         GenerationValueType::boolean},
        {"callbackNote", "Wer wen bis wann zurückruft. Leer, wenn kein Rückruf.",
         GenerationValueType::text},
    };
    EXPECT_EQ(schema.properties, expected);
}

TEST(CallSummaryDraftTest, JsonSchemaKeepsPropertyOrderAndRequiresEveryProperty) {
    const auto json = CallSummaryDraft::generationSchema().toJsonSchema();
    EXPECT_EQ(json["type"], "object");
    EXPECT_EQ(json["title"], "CallSummaryDraft");
    EXPECT_EQ(json["additionalProperties"], false);
    const Json names = {"concern", "agreements", "todos", "callbackNeeded", "callbackNote"};
    EXPECT_EQ(json["required"], names);
    std::vector<std::string> order;
    for (const auto& [name, property] : json["properties"].items()) {
        order.push_back(name);
    }
    EXPECT_EQ(Json(order), names);
    EXPECT_EQ(json["properties"]["agreements"],
              Json::parse(R"({"type":"array","items":{"type":"string"},"description":)"
                          R"("Getroffene Vereinbarungen, je Eintrag ein kurzer Satz. Leere Liste, )"
                          R"(wenn nichts vereinbart wurde."})"));
    EXPECT_EQ(json["properties"]["callbackNeeded"]["type"], "boolean");
    EXPECT_EQ(json["properties"]["concern"]["type"], "string");
}

TEST(CallSummaryDraftTest, RoundTripsThroughGeneratedContent) {
    const CallSummaryDraft draft(GeneratedContent::fromJson(fullContent()));
    EXPECT_EQ(draft, CallSummaryDraft("Termin verschieben.", {"Neuer Termin am Montag.", ""},
                                      {"Sie: Unterlagen schicken bis Freitag."}, true,
                                      "Gegenstelle ruft morgen zurück."));
    const auto content = draft.generatedContent();
    EXPECT_FALSE(content.id().has_value());
    EXPECT_EQ(content.json(), fullContent());
    EXPECT_EQ(CallSummaryDraft(content), draft);
}

TEST(CallSummaryDraftTest, LaterValueUnderOneNameWins) {
    const GeneratedContent content(
        {{"concern", "erst"}, {"todos", Json::array()}, {"concern", "dann"}});
    EXPECT_EQ(content.value<std::string>("concern"), "dann");
}

TEST(CallSummaryDraftTest, FirstMissingOrMistypedPropertyInFieldOrderDecidesTheError) {
    struct Case {
        const char* name;
        Json content;
        std::string error;
    };
    Json withoutTodos = fullContent();
    withoutTodos.erase("todos");
    Json withoutTodosAndConcern = withoutTodos;
    withoutTodosAndConcern.erase("concern");
    Json numberConcern = fullContent();
    numberConcern["concern"] = 3;
    Json textFlag = fullContent();
    textFlag["callbackNeeded"] = "true";
    Json mixedList = fullContent();
    mixedList["agreements"] = Json::array({"ok", 1});
    Json nullNote = fullContent();
    nullNote["callbackNote"] = nullptr;
    const std::vector<Case> cases{
        {"missing todos", withoutTodos,
         "Die Antwort des Sprachmodells enthält das Feld „todos“ nicht."},
        {"missing todos and concern", withoutTodosAndConcern,
         "Die Antwort des Sprachmodells enthält das Feld „concern“ nicht."},
        {"number concern", numberConcern,
         "Das Feld „concern“ in der Antwort des Sprachmodells hat einen falschen Typ."},
        {"text flag", textFlag,
         "Das Feld „callbackNeeded“ in der Antwort des Sprachmodells hat einen falschen Typ."},
        {"list with a number", mixedList,
         "Das Feld „agreements“ in der Antwort des Sprachmodells hat einen falschen Typ."},
        {"null note", nullNote,
         "Die Antwort des Sprachmodells enthält das Feld „callbackNote“ nicht."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { CallSummaryDraft{GeneratedContent::fromJson(c.content)}; }),
                  c.error);
    }
}

TEST(CallSummaryDraftTest, PartialFormLeavesMissingPropertiesAbsent) {
    Json json = fullContent();
    json.erase("todos");
    const GeneratedContent content = GeneratedContent::fromJson(json, GenerationID("gen-1"));
    const CallSummaryDraft::PartiallyGenerated partial(content);
    EXPECT_EQ(partial.id, GenerationID("gen-1"));
    EXPECT_FALSE(partial.todos.has_value());
    EXPECT_EQ(partial.concern, "Termin verschieben.");
    EXPECT_EQ(partial.agreements, (std::vector<std::string>{"Neuer Termin am Montag.", ""}));
    EXPECT_EQ(partial.callbackNeeded, true);
    EXPECT_EQ(partial.callbackNote, "Gegenstelle ruft morgen zurück.");

    const CallSummaryDraft::PartiallyGenerated empty;
    EXPECT_FALSE(empty.concern || empty.agreements || empty.todos || empty.callbackNeeded ||
                 empty.callbackNote);
}

TEST(CallSummaryDraftTest, PartialFormWithoutIdGetsAFreshOneAndRejectsWrongTypes) {
    const auto content = GeneratedContent::fromJson({{"concern", "x"}});
    const CallSummaryDraft::PartiallyGenerated first(content);
    const CallSummaryDraft::PartiallyGenerated second(content);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.value().empty());
    EXPECT_EQ(
        errorOf([] {
            CallSummaryDraft::PartiallyGenerated{GeneratedContent::fromJson({{"todos", "x"}})};
        }),
        "Das Feld „todos“ in der Antwort des Sprachmodells hat einen falschen Typ.");
}

TEST(CallSummaryDraftTest, ContentFromTextRejectsAnythingButAnObject) {
    for (const std::string text : {"[1]", "{\"concern\":", "", "\"\xff\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf([&] { GeneratedContent::parse(text); }),
                  "Die Antwort des Sprachmodells ist kein gültiges JSON-Objekt.");
    }
    EXPECT_EQ(GeneratedContent::parse(R"({"concern":"ä"})").value<std::string>("concern"), "ä");
}

TEST(CallSummaryDraftTest, SummaryKeepsFieldsAsGeneratedAndTheNoteOnlyWithACallback) {
    struct Case {
        bool callbackNeeded;
        std::string note;
        std::string expectedNote;
    };
    for (const auto& c :
         std::vector<Case>{{false, "Ruft zurück.", ""},
                           {true, "", ""},
                           {true, " Sie rufen Montag an. ", " Sie rufen Montag an. "}}) {
        SCOPED_TRACE(c.note);
        const auto summary = transcriptSummary(
            CallSummaryDraft(" Anliegen ", {"", "b", "b"}, {"Sie: x"}, c.callbackNeeded, c.note));
        EXPECT_EQ(summary.concern, " Anliegen ");
        EXPECT_EQ(summary.agreements, (std::vector<std::string>{"", "b", "b"}));
        EXPECT_EQ(summary.todos, (std::vector<std::string>{"Sie: x"}));
        EXPECT_EQ(summary.callbackNeeded, c.callbackNeeded);
        EXPECT_EQ(summary.callbackNote, c.expectedNote);
    }
}

}  // namespace
}  // namespace transcriber
