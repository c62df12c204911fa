#include "summary/CallSummaryDraft.h"

#include <utility>

namespace transcriber {

namespace {

constexpr const char* concernName = "concern";
constexpr const char* agreementsName = "agreements";
constexpr const char* todosName = "todos";
constexpr const char* callbackNeededName = "callbackNeeded";
constexpr const char* callbackNoteName = "callbackNote";

}  // namespace

CallSummaryDraft::CallSummaryDraft(std::string concern_, std::vector<std::string> agreements_,
                                   std::vector<std::string> todos_, bool callbackNeeded_,
                                   std::string callbackNote_)
    : concern(std::move(concern_)),
      agreements(std::move(agreements_)),
      todos(std::move(todos_)),
      callbackNeeded(callbackNeeded_),
      callbackNote(std::move(callbackNote_)) {}

// Member initialisers run in declaration order, which is the field order, so the first missing or
// mistyped property in that order decides the error.
CallSummaryDraft::CallSummaryDraft(const GeneratedContent& content)
    : concern(content.value<std::string>(concernName)),
      agreements(content.value<std::vector<std::string>>(agreementsName)),
      todos(content.value<std::vector<std::string>>(todosName)),
      callbackNeeded(content.value<bool>(callbackNeededName)),
      callbackNote(content.value<std::string>(callbackNoteName)) {}

CallSummaryDraft::PartiallyGenerated::PartiallyGenerated(const GeneratedContent& content)
    : id(content.id().value_or(GenerationID())),
      concern(content.value<std::optional<std::string>>(concernName)),
      agreements(content.value<std::optional<std::vector<std::string>>>(agreementsName)),
      todos(content.value<std::optional<std::vector<std::string>>>(todosName)),
      callbackNeeded(content.value<std::optional<bool>>(callbackNeededName)),
      callbackNote(content.value<std::optional<std::string>>(callbackNoteName)) {}

GenerationSchema CallSummaryDraft::generationSchema() {
    return GenerationSchema{
        "CallSummaryDraft",
        "Sachliche Zusammenfassung eines Telefonats",
        {
            {concernName, "Worum es in dem Gespräch ging, in ein oder zwei Sätzen.",
             GenerationValueType::text},
            {agreementsName,
             "Getroffene Vereinbarungen, je Eintrag ein kurzer Satz. Leere Liste, wenn nichts "
             "vereinbart wurde.",
             GenerationValueType::textList},
            {todosName,
             "Offene Aufgaben. Jeder Eintrag beginnt mit der Seite, die die Aufgabe erledigt, also "
             "„Sie:“ oder „Gegenstelle:“, danach die Aufgabe und eine Frist, falls genannt. Leere "
             "Liste, wenn keine.",
             GenerationValueType::textList},
            {callbackNeededName, "true, wenn ein Rückruf vereinbart oder erbeten wurde.",
             GenerationValueType::boolean},
            {callbackNoteName, "Wer wen bis wann zurückruft. Leer, wenn kein Rückruf.",
             GenerationValueType::text},
        },
    };
}

GeneratedContent CallSummaryDraft::generatedContent() const {
    return GeneratedContent({
        {concernName, concern},
        {agreementsName, agreements},
        {todosName, todos},
        {callbackNeededName, callbackNeeded},
        {callbackNoteName, callbackNote},
    });
}

TranscriptSummary transcriptSummary(CallSummaryDraft draft) {
    return TranscriptSummary{
        std::move(draft.concern),
        std::move(draft.agreements),
        std::move(draft.todos),
        draft.callbackNeeded,
        draft.callbackNeeded ? std::move(draft.callbackNote) : std::string(),
    };
}

}  // namespace transcriber
