#pragma once

#include <string_view>
#include <vector>

#include "models/ModelSet.h"

namespace transcriber {

// The model sets the tool knows how to install. Every entry is checked on construction
// (std::invalid_argument): plain file names, at most one file per role in a set, a checksum of the
// right length, and an https URL (plain http only to this machine's loopback, for tests). A file
// may belong to several sets (the voice-activity model) only with identical pins. A set that
// stands in for another (alternativeTo) must name a set that stands for itself.
class ModelCatalogue {
  public:
    static constexpr std::string_view speechSetId = "speech";
    static constexpr std::string_view dictationSetId = "dictation";
    static constexpr std::string_view summarySetId = "summary";

    explicit ModelCatalogue(std::vector<ModelSet> sets);

    // The built-in catalogue: the speech set (recogniser and voice-activity model), the larger
    // recogniser that may stand in for it, the dictation set (a compact recogniser and the same
    // voice-activity model) and the summary set (the language model).
    static ModelCatalogue standard();

    const std::vector<ModelSet>& sets() const { return sets_; }
    const ModelSet* find(std::string_view id) const;

  private:
    std::vector<ModelSet> sets_;
};

}  // namespace transcriber
