#include "bench/summary/TenMinuteCall.h"

#include <array>
#include <string>

namespace transcriber {

namespace {

constexpr std::array<const char*, 12> customerLines{
    "Guten Tag, ich rufe wegen meiner Rechnung Nummer {} an, da stimmt etwas nicht.",
    "Mir wurden für den Monat {} zwei Wartungstermine berechnet, aber es kam nur ein Techniker.",
    "Der Techniker war am Dienstag da und hat die Heizung im Keller geprüft.",
    "Können Sie mir sagen, wann die Gutschrift auf meinem Konto ist?",
    "Außerdem tropft die Leitung im Bad seit {} Tagen wieder, das sollte doch behoben sein.",
    "Ich bin werktags erst ab sechzehn Uhr zu Hause, vorher passt es leider nicht.",
    "Bitte schicken Sie mir die korrigierte Rechnung per E-Mail, nicht per Post.",
    "Wie lange dauert es ungefähr, bis jemand wegen der Leitung vorbeikommt?",
    "Ja, die Kundennummer ist die {} null vier, wie auf dem Vertrag.",
    "Das wäre mir recht, aber rufen Sie mich bitte vorher kurz an.",
    "Muss ich bei dem Termin noch irgendwelche Unterlagen bereithalten?",
    "Gut, dann warte ich auf Ihren Rückruf und die neue Rechnung.",
};

constexpr std::array<const char*, 12> agentLines{
    "Einen Moment bitte, ich suche Ihren Vorgang heraus.",
    "Ich sehe hier den Auftrag vom {}. des Monats, da ist tatsächlich doppelt gebucht worden.",
    "Das tut mir leid, ich storniere den zweiten Termin sofort und veranlasse eine Gutschrift.",
    "Die Gutschrift über {} Euro sollte in etwa fünf Werktagen auf Ihrem Konto sein.",
    "Wegen der Leitung im Bad lege ich gleich einen neuen Auftrag an.",
    "Unsere Techniker haben nächste Woche noch Termine ab sechzehn Uhr frei.",
    "Ich trage Donnerstag um halb fünf ein, der Kollege meldet sich vorher telefonisch.",
    "Die korrigierte Rechnung schicke ich Ihnen heute noch an Ihre E-Mail-Adresse.",
    "Halten Sie bitte den letzten Wartungsbericht bereit, falls Sie ihn noch haben.",
    "Ich rufe Sie morgen Vormittag zurück und bestätige den Termin.",
    "Gibt es sonst noch etwas, bei dem ich Ihnen helfen kann?",
    "Dann wünsche ich Ihnen einen schönen Tag und bis morgen.",
};

// The line with its "{}" slot (if any) filled with a number that changes every round.
std::string filled(const char* line, int round) {
    const std::string text = line;
    const auto slot = text.find("{}");
    if (slot == std::string::npos) {
        return text;
    }
    return text.substr(0, slot) + std::to_string(12 + 7 * round) + text.substr(slot + 2);
}

}  // namespace

std::vector<TranscriptSegment> tenMinuteCall() {
    std::vector<TranscriptSegment> segments;
    constexpr double phraseSeconds = 4.6;
    constexpr int phrases = 130;
    for (int i = 0; i < phrases; ++i) {
        const bool customer = i % 2 == 0;
        const auto line = static_cast<std::size_t>(i / 2) % customerLines.size();
        const int round = i / static_cast<int>(2 * customerLines.size());
        const double start = i * phraseSeconds;
        segments.push_back({customer ? TranscriptSpeaker::local : TranscriptSpeaker::remote, start,
                            start + phraseSeconds - 0.5,
                            filled(customer ? customerLines[line] : agentLines[line], round)});
    }
    return segments;
}

}  // namespace transcriber
