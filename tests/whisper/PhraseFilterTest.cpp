// The filters against whisper's hallucinations and phrase loops.
#include <gtest/gtest.h>

#include <string>

#include "speech/whisper/PhraseFilter.h"

namespace transcriber {
namespace {

TEST(PhraseFilter, KnownHallucinationsAreRecognisedAndSpeechIsNot) {
    for (const char* invented :
         {"Untertitel im Auftrag des ZDF, 2017", "Untertitel der Amara.org-Community",
          "Untertitelung des ZDF für funk, 2017", "Vielen Dank fürs Zuschauen!", "[Musik]",
          "(Applaus)", "*Lachen*", "\xE2\x99\xAA \xE2\x99\xAA", "...", "SWR 2021"}) {
        EXPECT_TRUE(isKnownHallucination(invented)) << invented;
    }
    for (const char* spoken :
         {"Guten Tag, hier ist Müller.", "Können Sie mich zurückrufen?",
          "Die Untertasse ist zerbrochen.", "Tschüss!", "(ich meine) das geht nicht",
          "\xE2\x80\x9EJa\xE2\x80\x9C, sagte sie."}) {
        EXPECT_FALSE(isKnownHallucination(spoken)) << spoken;
    }
}

TEST(PhraseFilter, PhraseLoopsAreCollapsedButNaturalRepetitionStays) {
    const std::pair<const char*, const char*> cases[] = {
        {"Danke. Danke. Danke. Danke. Danke. Danke.", "Danke."},
        {"und dann und dann und dann und dann ging es", "und dann ging es"},
        {"Ich rufe an, weil ich rufe an, weil ich rufe an, weil es brennt",
         "Ich rufe an, weil es brennt"},
        {"Ja, ja, ja, genau.", "Ja, ja, ja, genau."},
        {"Nein nein, das stimmt nicht.", "Nein nein, das stimmt nicht."},
        {"das das ist gut", "das das ist gut"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(withoutPhraseLoops(text), expected) << text;
    }
}

TEST(PhraseFilter, LoopsWithoutSpacesAreCollapsedButNumbersAndDoubledSyllablesStay) {
    const std::pair<const char*, const char*> cases[] = {
        {"Hahahahahahahaha, sehr gut.", "Haha, sehr gut."},
        {"nein,nein,nein,nein,nein.", "nein,nein."},
        {"Also!!!!!!!!!!!!!!!! Gut.", "Also! Gut."},
        {"Ja ähhhhhhhhhhhhhhhhm ich", "Ja ähm ich"},
        // Repeated multi-byte characters stay whole.
        {"Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤Ã¤"
         "Ã¤",
         "Ã¤"},
        // A loop inside words that then repeat as words collapses both ways.
        {"jajajajajajaja jajajajajajaja jajajajajajaja jajajajajajaja jajajajajajaja", "ja"},
        {"Der Betrag ist 100000000 Euro.", "Der Betrag ist 100000000 Euro."},
        {"Papa, Tamtam, hahaha, Mississippi", "Papa, Tamtam, hahaha, Mississippi"},
        {"0800 1111111 anrufen", "0800 1111111 anrufen"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(withoutPhraseLoops(text), expected) << text;
    }
}

TEST(PhraseFilter, RepeatedPhrasesOfThreeWordsOrMoreCountAsLoops) {
    EXPECT_TRUE(isRepeatedPhrase("Vielen Dank für Ihren Anruf.", "vielen dank für ihren Anruf"));
    EXPECT_FALSE(isRepeatedPhrase("Ja.", "Ja."));
    EXPECT_FALSE(isRepeatedPhrase("Vielen Dank für Ihren Anruf.", "Vielen Dank für Ihre Geduld."));
    EXPECT_FALSE(isRepeatedPhrase("", "Guten Tag zusammen"));
}

}  // namespace
}  // namespace transcriber
