#include "summary/CallSummarizer.h"

#include <utility>

#include "summary/CallSummaryDraft.h"
#include "summary/platform/GenerationError.h"

namespace transcriber {

namespace {

constexpr std::string_view wholeCallOpening = "Fasse dieses Telefonat zusammen:\n\n";
constexpr std::string_view sectionOpening =
    "Fasse diesen Abschnitt eines längeren Telefonats zusammen:\n\n";
constexpr std::string_view mergeOpening =
    "Die folgenden Zusammenfassungen gehören zu Abschnitten desselben Telefonats. Führe sie zu "
    "einer Zusammenfassung des ganzen Gesprächs zusammen und entferne Doppelungen:\n\n";
// Between two section texts of the merge request.
constexpr std::string_view sectionSeparator = "\n\n";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

std::string wholeCallPrompt(const std::string& transcript) {
    return std::string(wholeCallOpening) + transcript;
}

std::string sectionPrompt(const std::string& chunk) { return std::string(sectionOpening) + chunk; }

std::string mergePrompt(const std::vector<std::string>& sections) {
    return std::string(mergeOpening) + joined(sections, sectionSeparator);
}

// Every request of a summary, expected or real, is made here.
ExpectedRequest summaryRequest(std::string prompt, bool complete) {
    return ExpectedRequest{std::string(CallSummarizer::instructions),
                           std::move(prompt),
                           CallSummaryDraft::generationSchema(),
                           true,
                           GenerationOptions{},
                           complete};
}

// One request in a session of its own, released before the next request is made.
TranscriptSummary request(LanguageModelPlatform& platform, const ExpectedRequest& sent) {
    const auto model = platform.defaultModel();
    if (!model) {
        throw GenerationError("Das Sprachmodell ist nicht verfügbar.");
    }
    const auto session = model->makeSession(sent.instructions);
    if (!session) {
        throw GenerationError("Das Sprachmodell ist nicht verfügbar.");
    }
    const CallSummaryDraft draft(
        session->respond(sent.prompt, sent.schema, sent.includeSchemaInPrompt, sent.options));
    return transcriptSummary(draft);
}

}  // namespace

TranscriptSummary CallSummarizer::summarize(LanguageModelPlatform& platform,
                                            const std::vector<TranscriptSegment>& segments) {
    const std::string text = TranscriptSegment::plainText(segments);
    const auto chunks = split(text, chunkCharacters);
    if (chunks.size() <= 1) {
        return summarize(platform, text, false);
    }
    std::vector<std::string> sections;
    sections.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        sections.push_back(sectionText(i + 1, summarize(platform, chunks[i], true)));
    }
    return merge(platform, sections);
}

TranscriptSummary CallSummarizer::summarize(LanguageModelPlatform& platform,
                                            const std::string& transcript, bool partial) {
    return request(
        platform,
        summaryRequest(partial ? sectionPrompt(transcript) : wholeCallPrompt(transcript), true));
}

TranscriptSummary CallSummarizer::merge(LanguageModelPlatform& platform,
                                        const std::vector<std::string>& sections) {
    return request(platform, summaryRequest(mergePrompt(sections), true));
}

std::vector<ExpectedRequest> CallSummarizer::expectedRequests(
    const LanguageModelPlatform& platform, const std::vector<TranscriptSegment>& settled) {
    if (settled.empty()) {
        return {};
    }
    const std::string text = TranscriptSegment::plainText(settled);
    const auto chunks = split(text, chunkCharacters);
    if (chunks.size() <= 1) {
        // Later text may still make it a section: a short call is the likelier guess.
        return {summaryRequest(wholeCallPrompt(text), false)};
    }
    // Chunks are filled one after another, so later text can change only the last one.
    std::vector<ExpectedRequest> requests;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        requests.push_back(summaryRequest(sectionPrompt(chunks[i]), i + 1 < chunks.size()));
    }
    // The merge quotes the sections' answers in order: it begins with those made ahead, as far
    // as they go without a gap, and the open last section comes after them.
    std::vector<std::string> sections;
    try {
        for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
            const auto answer = platform.answerMadeAhead(requests[i]);
            if (!answer) {
                break;
            }
            sections.push_back(sectionText(i + 1, transcriptSummary(CallSummaryDraft(*answer))));
        }
    } catch (const std::exception&) {
        // An answer the summary cannot use fails its real request, and no merge follows.
        sections.clear();
    }
    if (!sections.empty()) {
        requests.push_back(
            summaryRequest(mergePrompt(sections) + std::string(sectionSeparator), false));
    }
    return requests;
}

std::string CallSummarizer::sectionText(std::size_t number, const TranscriptSummary& summary) {
    std::vector<std::string> lines{"Anliegen: " + summary.concern};
    if (!summary.agreements.empty()) {
        lines.push_back("Vereinbarungen: " + joined(summary.agreements, "; "));
    }
    if (!summary.todos.empty()) {
        lines.push_back("Aufgaben: " + joined(summary.todos, "; "));
    }
    if (summary.callbackNeeded) {
        lines.push_back("Rückruf: " + summary.callbackNote);
    }
    return "Abschnitt " + std::to_string(number) + ": " + joined(lines, "\n");
}

}  // namespace transcriber
