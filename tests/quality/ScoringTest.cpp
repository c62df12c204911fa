#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/quality/EditDistance.h"
#include "bench/quality/TranscriptNormaliser.h"

namespace transcriber {
namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

TEST(EditDistance, CountsSubstitutionsDeletionsAndInsertions) {
    const struct {
        const char* reference;
        const char* hypothesis;
        std::size_t substitutions, deletions, insertions;
    } cases[] = {
        {"a b c", "a b c", 0, 0, 0},
        {"a b c", "a x c", 1, 0, 0},
        {"a b c", "a c", 0, 1, 0},
        {"a b c", "a b b c", 0, 0, 1},
        {"a b c", "", 0, 3, 0},
        {"", "a b", 0, 0, 2},
        {"guten tag herr meier", "tag herr maier ja ja", 1, 1, 2},
    };
    for (const auto& c : cases) {
        const EditCounts counts = alignTokens(split(c.reference), split(c.hypothesis));
        EXPECT_EQ(counts.substitutions, c.substitutions) << c.reference << " | " << c.hypothesis;
        EXPECT_EQ(counts.deletions, c.deletions) << c.reference << " | " << c.hypothesis;
        EXPECT_EQ(counts.insertions, c.insertions) << c.reference << " | " << c.hypothesis;
        EXPECT_EQ(counts.referenceLength, split(c.reference).size());
    }
}

TEST(EditDistance, RatesOverCharactersCountCodePointsAndAddUp) {
    // "müller" -> "muller": one substituted character, not two bytes.
    const EditCounts characters = alignCharacters({"herr", "müller"}, {"herr", "muller"});
    EXPECT_EQ(characters.referenceLength, 11U);
    EXPECT_EQ(characters.errors(), 1U);
    EditCounts total = alignTokens(split("a b"), split("a c"));
    total += alignTokens(split("d e"), split("d e f"));
    EXPECT_EQ(total.referenceLength, 4U);
    EXPECT_DOUBLE_EQ(errorRate(total), 0.5);
    EXPECT_DOUBLE_EQ(errorRate(alignTokens({}, split("x"))), 0.0);
}

TEST(TranscriptNormaliser, SpellingsOfTheSameWordsBecomeEqual) {
    const struct {
        const char* written;
        const char* spoken;
        const char* words;
    } cases[] = {
        {"Guten Tag, Frau Weiß!", "guten tag frau weiss", "guten tag frau weiss"},
        {"ÜBER DIE STRASSE", "über die Straße", "über die strasse"},
        {"Das kostet 12,50 €.", "das kostet zwölf Euro fünfzig", "das kostet 1250 euro"},
        {"um 14:30 Uhr", "um vierzehn Uhr dreißig", "um 1430 uhr"},
        {"am 3. März 2025", "am dritten März zweitausendfünfundzwanzig", "am 3 märz 2025"},
        {"seit 1987", "seit neunzehnhundertsiebenundachtzig", "seit 1987"},
        {"Rufen Sie 030 12 34 56 an",
         "rufen sie null dreißig zwölf vierunddreißig sechsundfünfzig an",
         "rufen sie 030123456 an"},
        {"anna.schmidt@beispiel.de", "Anna Punkt Schmidt at Beispiel Punkt de",
         "anna punkt schmidt at beispiel punkt de"},
        {"zu 100 %", "zu hundert Prozent", "zu 100 prozent"},
        {"der 1. und der 21. Mai", "der erste und der einundzwanzigste Mai",
         "der 1 und der 21 mai"},
        {"1.250 Euro", "eintausendzweihundertfünfzig Euro", "1250 euro"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(normalisedWords(c.written)), c.words) << c.written;
        EXPECT_EQ(joined(normalisedWords(c.spoken)), c.words) << c.spoken;
    }
}

TEST(TranscriptNormaliser, WordsThatOnlyLookLikeNumbersStay) {
    for (const char* text : {"ein termin", "eine frage", "einen moment", "der grund", "erst morgen",
                             "die leute", "weiter unten", "tausendmal", "hundertprozentig"}) {
        EXPECT_EQ(joined(normalisedWords(text)), text) << text;
    }
}

}  // namespace
}  // namespace transcriber
