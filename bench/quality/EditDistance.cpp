#include "bench/quality/EditDistance.h"

#include <algorithm>

#include "transcript/UnicodeText.h"

namespace transcriber {
namespace {

std::vector<std::string> codePoints(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    return characters(joined);
}

}  // namespace

EditCounts& EditCounts::operator+=(const EditCounts& other) {
    referenceLength += other.referenceLength;
    substitutions += other.substitutions;
    deletions += other.deletions;
    insertions += other.insertions;
    return *this;
}

EditCounts alignTokens(const std::vector<std::string>& reference,
                       const std::vector<std::string>& hypothesis) {
    const std::size_t rows = reference.size() + 1, columns = hypothesis.size() + 1;
    // cost[i][j]: edits turning the first i reference tokens into the first j hypothesis ones.
    std::vector<std::size_t> cost(rows * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& {
        return cost[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j < columns; ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            at(i, j) = std::min({at(i - 1, j - 1) + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1),
                                 at(i - 1, j) + 1, at(i, j - 1) + 1});
        }
    }

    EditCounts counts;
    counts.referenceLength = reference.size();
    std::size_t i = reference.size(), j = hypothesis.size();
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 &&
            at(i, j) == at(i - 1, j - 1) + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)) {
            if (reference[i - 1] != hypothesis[j - 1]) {
                ++counts.substitutions;
            }
            --i;
            --j;
        } else if (i > 0 && at(i, j) == at(i - 1, j) + 1) {
            ++counts.deletions;
            --i;
        } else {
            ++counts.insertions;
            --j;
        }
    }
    return counts;
}

EditCounts alignCharacters(const std::vector<std::string>& reference,
                           const std::vector<std::string>& hypothesis) {
    return alignTokens(codePoints(reference), codePoints(hypothesis));
}

double errorRate(const EditCounts& counts) {
    return counts.referenceLength == 0
               ? 0.0
               : static_cast<double>(counts.errors()) / static_cast<double>(counts.referenceLength);
}

}  // namespace transcriber
