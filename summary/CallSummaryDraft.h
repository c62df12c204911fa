#pragma once

#include <optional>
#include <string>
#include <vector>

#include "summary/platform/GeneratedContent.h"
#include "summary/platform/GenerationID.h"
#include "summary/platform/GenerationSchema.h"
#include "transcript/TranscriptSummary.h"

namespace transcriber {

// What the language model fills in when asked for a summary (guided generation). The field name
// is also the property name in the schema and in generated content.
struct CallSummaryDraft {
    std::string concern;
    std::vector<std::string> agreements;
    std::vector<std::string> todos;
    bool callbackNeeded = false;
    std::string callbackNote;

    // The partial form: each field may be absent.
    struct PartiallyGenerated {
        GenerationID id;
        std::optional<std::string> concern;
        std::optional<std::vector<std::string>> agreements;
        std::optional<std::vector<std::string>> todos;
        std::optional<bool> callbackNeeded;
        std::optional<std::string> callbackNote;

        // All five fields absent, a new id.
        PartiallyGenerated() = default;
        // Takes the content's id or a new one; a property the content lacks stays absent. Throws
        // GenerationError when a present property has another type.
        explicit PartiallyGenerated(const GeneratedContent& content);
    };

    CallSummaryDraft() = default;
    CallSummaryDraft(std::string concern, std::vector<std::string> agreements,
                     std::vector<std::string> todos, bool callbackNeeded, std::string callbackNote);
    // Reads the five properties in field order; the first missing or mistyped one throws its
    // GenerationError and nothing is built.
    explicit CallSummaryDraft(const GeneratedContent& content);

    static GenerationSchema generationSchema();
    // The five (name, value) pairs in field order, without a generation id.
    GeneratedContent generatedContent() const;

    friend bool operator==(const CallSummaryDraft&, const CallSummaryDraft&) = default;
};

// The summary record of a draft: every field as generated (no trimming, no removal of empty or
// repeated entries), except that the call-back note is kept only when a call-back is needed.
TranscriptSummary transcriptSummary(CallSummaryDraft draft);

}  // namespace transcriber
