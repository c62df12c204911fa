#include "summary/CallSummarizer.h"

#include <functional>
#include <optional>
#include <utility>

#include "summary/CallSummaryDraft.h"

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
SummaryRequest summaryRequest(std::string prompt, bool complete) {
    return SummaryRequest{std::string(CallSummarizer::instructions), std::move(prompt),
                          CallSummaryDraft::generationSchema(), complete};
}

TranscriptSummary ask(SummaryEngine& engine, const SummaryRequest& request) {
    return transcriptSummary(CallSummaryDraft(engine.respond(request)));
}

// The answer to a section's request, or none where there is none (yet).
using SectionAnswer = std::function<std::optional<TranscriptSummary>(const SummaryRequest&)>;

// The summary's plan, for the real requests and the expected ones alike: the whole call in one
// request when it fits one chunk, else one request per section in order and then the merge,
// which quotes the sections' answers. `text` is the whole call when `whole`, else only what is
// settled of it: then the last chunk may still grow and the merge is a beginning that quotes the
// answers up to the first one missing (and only follows when there is one).
std::vector<SummaryRequest> plan(const std::string& text, bool whole,
                                 const SectionAnswer& answerTo) {
    const auto chunks = CallSummarizer::split(text, CallSummarizer::chunkCharacters);
    if (chunks.size() <= 1) {
        // Later text may still make it a section: a short call is the likelier guess.
        return {summaryRequest(wholeCallPrompt(text), whole)};
    }
    // Chunks are filled one after another, so later text can change only the last one.
    std::vector<SummaryRequest> requests;
    std::vector<std::string> sections;
    bool gap = false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        requests.push_back(
            summaryRequest(sectionPrompt(chunks[i]), whole || i + 1 < chunks.size()));
        const auto answer = gap ? std::nullopt : answerTo(requests.back());
        gap = !answer;
        if (answer) {
            sections.push_back(CallSummarizer::sectionText(i + 1, *answer));
        }
    }
    if (whole) {
        requests.push_back(summaryRequest(mergePrompt(sections), true));
    } else if (!sections.empty()) {
        requests.push_back(
            summaryRequest(mergePrompt(sections) + std::string(sectionSeparator), false));
    }
    return requests;
}

}  // namespace

TranscriptSummary CallSummarizer::summarize(SummaryEngine& engine,
                                            const std::vector<TranscriptSegment>& segments) {
    const auto requests =
        plan(TranscriptSegment::plainText(segments), true,
             [&engine](const SummaryRequest& section) { return ask(engine, section); });
    return ask(engine, requests.back());
}

TranscriptSummary CallSummarizer::summarize(SummaryEngine& engine, const std::string& transcript,
                                            bool partial) {
    return ask(
        engine,
        summaryRequest(partial ? sectionPrompt(transcript) : wholeCallPrompt(transcript), true));
}

std::vector<SummaryRequest> CallSummarizer::expectedRequests(
    const SummaryEngine& engine, const std::vector<TranscriptSegment>& settled) {
    if (settled.empty()) {
        return {};
    }
    return plan(TranscriptSegment::plainText(settled), false,
                [&engine](const SummaryRequest& section) -> std::optional<TranscriptSummary> {
                    const auto answer =
                        section.complete ? engine.answerMadeAhead(section) : std::nullopt;
                    if (!answer) {
                        return std::nullopt;
                    }
                    try {
                        return transcriptSummary(CallSummaryDraft(*answer));
                    } catch (const std::exception&) {
                        // Its real request fails, and the merge quotes nothing after it.
                        return std::nullopt;
                    }
                });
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
