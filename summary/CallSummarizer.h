#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "summary/platform/SummaryEngine.h"
#include "transcript/TranscriptSegment.h"
#include "transcript/TranscriptSummary.h"

namespace transcriber {

// Summarizes a call with the language model: the plain-text transcript cut into chunks, one request
// per chunk and a last one merging the section summaries. Stateless: every operation takes the
// engine it talks to.
class CallSummarizer {
  public:
    CallSummarizer() = delete;

    // Whether the language model can summarize a German call here, and if not why not.
    class Availability {
      public:
        static Availability available() { return Availability(std::nullopt); }
        static Availability unavailable(std::string reason) {
            return Availability(std::move(reason));
        }

        bool isAvailable() const { return !reason_.has_value(); }
        // Set exactly when unavailable: "deviceNotEligible", "appleIntelligenceNotEnabled",
        // "modelNotReady", "unknown" or "localeNotSupported".
        const std::optional<std::string>& reason() const { return reason_; }

        friend bool operator==(const Availability&, const Availability&) = default;

      private:
        explicit Availability(std::optional<std::string> reason) : reason_(std::move(reason)) {}
        std::optional<std::string> reason_;
    };

    // Largest length of one chunk, in user-perceived characters.
    static constexpr std::size_t chunkCharacters = 6000;

    // The instructions of every request.
    static constexpr std::string_view instructions =
        "Du fasst Telefonate sachlich auf Deutsch zusammen. Das Transkript stammt aus einer "
        "automatischen Spracherkennung und kann Erkennungsfehler enthalten. „Sie“ ist die Person, "
        "die die Zusammenfassung liest; „Gegenstelle“ ist die andere Person im Gespräch. Gib nur "
        "wieder, was im Gespräch gesagt wurde. Ergänze keine Namen, Beträge, Termine oder Zusagen, "
        "die nicht im Transkript stehen.";

    // Asks the engine afresh on every call; never fails.
    static Availability availability(SummaryEngine& engine);
    // The same with the engine's slower check (SummaryEngine::checkedUnavailability), for the
    // capability report.
    static Availability checkedAvailability(SummaryEngine& engine);

    // The summary of a call. Requests run one after another; the first failure ends the summary
    // with that error, unchanged. Does not check availability.
    static TranscriptSummary summarize(SummaryEngine& engine,
                                       const std::vector<TranscriptSegment>& segments);

    // Cuts text into chunks of at most `limit` user-perceived characters (a limit below 1 counts
    // as 1), at line feeds where possible. Ill-formed UTF-8 is cut but never rejected.
    static std::vector<std::string> split(std::string_view text, std::size_t limit);

    // One request for one text: the section opening when `partial`, else the whole-call opening.
    static TranscriptSummary summarize(SummaryEngine& engine, const std::string& transcript,
                                       bool partial);

    // The requests that summarize() will send for a transcript that begins with `settled` (finals
    // in call order that can no longer change), made by the same plan as the real ones: every
    // section whose chunk can no longer change is complete, the last known chunk's prompt is a
    // beginning. The merge request follows as a beginning once the engine has made the first
    // section's answer ahead: it quotes the answers made ahead up to the first one still missing
    // or unusable.
    static std::vector<SummaryRequest> expectedRequests(
        const SummaryEngine& engine, const std::vector<TranscriptSegment>& settled);

    // The text block that stands for one section summary in the merge request.
    static std::string sectionText(std::size_t number, const TranscriptSummary& summary);
};

}  // namespace transcriber
