#include "bench/quality/GermanTestSet.h"

#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace transcriber {

const std::vector<std::string>& germanTestSentences() {
    static const std::vector<std::string> sentences = {
        "Guten Tag, Sie sprechen mit Katharina Müller von der Stadtwerke-Hotline.",
        "Mein Name ist Jürgen Weiß, ich rufe wegen meiner letzten Rechnung an.",
        "Können Sie mir bitte Ihre Kundennummer nennen?",
        "Die Kundennummer lautet 4711 0815.",
        "Der Betrag von 89,90 Euro wurde am 3. März abgebucht.",
        "Ich habe aber nur 45 Euro erwartet.",
        "Einen Moment bitte, ich schaue mir das genauer an.",
        "Sie haben im Februar 320 Kilowattstunden verbraucht.",
        "Das ist fast doppelt so viel wie im Vorjahr.",
        "Wir schicken Ihnen eine korrigierte Rechnung bis zum 15. April.",
        "Vielen Dank, das ist sehr freundlich.",
        "Kann ich sonst noch etwas für Sie tun?",
        "Ja, meine Adresse hat sich geändert.",
        "Ich wohne jetzt in der Goethestraße 12 in 10115 Berlin.",
        "Ab wann gilt die neue Anschrift?",
        "Ab dem 1. Mai 2025.",
        "Ich trage das gleich so ein.",
        "Bitte schicken Sie die Bestätigung an juergen.weiss@beispiel.de.",
        "Die E-Mail geht heute noch raus.",
        "Auf Wiederhören und einen schönen Tag.",
        "Praxis Doktor Özdemir, Sie sprechen mit Frau Schäfer.",
        "Ich möchte einen Termin für eine Vorsorgeuntersuchung vereinbaren.",
        "Am Dienstag um 14:30 Uhr wäre noch etwas frei.",
        "Das passt leider nicht, ich arbeite bis 17 Uhr.",
        "Dann vielleicht am Donnerstag um 8:15 Uhr?",
        "Ja, Donnerstag früh ist gut.",
        "Bringen Sie bitte Ihre Versichertenkarte mit.",
        "Muss ich nüchtern kommen?",
        "Ja, bitte essen Sie ab 22 Uhr am Vorabend nichts mehr.",
        "Falls etwas dazwischenkommt, sagen Sie bitte 24 Stunden vorher ab.",
        "Unsere Telefonnummer ist 030 12 34 56 78.",
        "Vielen Dank und bis Donnerstag.",
        "Hier ist der Kundenservice der Versandapotheke, mein Name ist Lukas Brenner.",
        "Meine Bestellung mit der Nummer 58 23 91 ist noch nicht angekommen.",
        "Laut Sendungsverfolgung wurde das Paket am 12. Juni zugestellt.",
        "Ich war den ganzen Tag zu Hause, da kam nichts.",
        "Dann leiten wir eine Nachforschung beim Paketdienst ein.",
        "Das dauert in der Regel drei bis fünf Werktage.",
        "Können Sie mir die Medikamente nicht einfach noch einmal schicken?",
        "Bei einem Warenwert unter 50 Euro geht das sofort.",
        "Ihre Bestellung hatte einen Wert von 36,75 Euro.",
        "Dann schicke ich die Sendung heute noch einmal los.",
        "Sie bekommen eine Bestätigung per SMS.",
        "Das ist großartig, vielen Dank für Ihre Hilfe.",
        "Gern geschehen, ich wünsche Ihnen gute Besserung.",
        "Autohaus Köhler, Werkstattannahme, guten Morgen.",
        "Mein Wagen macht seit gestern ein seltsames Geräusch beim Bremsen.",
        "Welches Kennzeichen hat das Fahrzeug?",
        "Das Kennzeichen ist M wie Martha, K wie Kaufmann, 4 5 8.",
        "Wann war die letzte Inspektion?",
        "Im Oktober 2023, bei einem Kilometerstand von 62.000.",
        "Dann sollten wir uns die Bremsbeläge ansehen.",
        "Können Sie das Auto morgen um halb acht vorbeibringen?",
        "Wie lange wird die Reparatur ungefähr dauern?",
        "Rechnen Sie mit etwa zwei Stunden.",
        "Ein Kostenvoranschlag liegt bei ungefähr 280 Euro.",
        "Brauche ich einen Ersatzwagen?",
        "Wir haben einen Leihwagen für 19 Euro am Tag.",
        "Nein danke, ich warte lieber in Ihrem Café.",
        "Gut, dann bis morgen früh.",
        "Bürgerbüro der Stadt Gießen, was kann ich für Sie tun?",
        "Mein Personalausweis läuft am 30. September ab.",
        "Sie brauchen einen Termin und ein aktuelles biometrisches Passfoto.",
        "Die Gebühr beträgt 37 Euro für Antragsteller ab 24 Jahren.",
        "Kann ich auch mit Karte bezahlen?",
        "Ja, bei uns geht auch Kartenzahlung.",
        "Der nächste freie Termin ist am Montag, den 7. Juli, um 9:40 Uhr.",
        "Den nehme ich, das passt mir gut.",
        "Bitte bringen Sie den alten Ausweis mit.",
        "Wie lange dauert die Herstellung?",
        "Etwa drei bis vier Wochen.",
        "Sie erhalten eine Nachricht, sobald er abholbereit ist.",
        "Hausverwaltung Schröder und Partner, Sie sprechen mit Herrn Groß.",
        "In meiner Wohnung tropft seit Tagen der Heizkörper.",
        "In welchem Stockwerk wohnen Sie?",
        "Im dritten Stock, Wohnung Nummer 14.",
        "Ich schicke Ihnen morgen zwischen 10 und 12 Uhr einen Handwerker.",
        "Muss ich dafür etwas bezahlen?",
        "Nein, die Reparatur übernimmt der Vermieter.",
        "Bitte legen Sie bis dahin ein Handtuch unter das Ventil.",
        "Das habe ich schon gemacht.",
        "Sehr gut, dann bis morgen.",
        "Reisebüro Sonnenschein, Grüß Gott.",
        "Ich möchte meine Reise nach Österreich umbuchen.",
        "Die Buchungsnummer ist R 2 0 4 8.",
        "Sie reisen bisher vom 14. bis zum 21. August.",
        "Geht es auch eine Woche später?",
        "Das kostet eine Umbuchungsgebühr von 25 Euro pro Person.",
        "Wir sind zu zweit, also insgesamt 50 Euro.",
        "Der Flug am 28. August startet um 6:55 Uhr in München.",
        "Das ist früh, aber in Ordnung.",
        "Die neuen Reiseunterlagen schicke ich an maria.keller@reise-mail.de.",
        "Wie ist Ihre Bankverbindung für die Gebühr?",
        "Die IBAN beginnt mit DE 12 5001 0517.",
        "Danke, den Rest gebe ich lieber schriftlich durch.",
        "Selbstverständlich, das ist sogar sicherer.",
        "Ich bestätige Ihnen alles innerhalb von 48 Stunden.",
        "Haben Sie noch Fragen?",
        "Nein, das war alles, tschüss.",
        "Vielen Dank für Ihren Anruf und eine gute Reise.",
    };
    return sentences;
}

const std::vector<NonSpeech>& nonSpeechStretches() {
    static const std::vector<NonSpeech> stretches = {
        {NoiseKind::silence, "Stille"},          {NoiseKind::whiteNoise, "weißes Rauschen"},
        {NoiseKind::pinkNoise, "rosa Rauschen"}, {NoiseKind::mainsHum, "Netzbrummen"},
        {NoiseKind::dtmfTones, "Wähltöne"},      {NoiseKind::holdMusic, "Wartemusik"},
    };
    return stretches;
}

std::vector<float> nonSpeechAudio(NoiseKind kind, double seconds, int sampleRate) {
    const auto count = static_cast<std::size_t>(seconds * sampleRate);
    const double rate = sampleRate;
    constexpr double tau = 2.0 * std::numbers::pi;
    std::vector<float> samples(count, 0.0f);
    std::mt19937 random(17);
    std::normal_distribution<float> gaussian(0.0f, 1.0f);
    const auto tone = [&](double frequency, std::size_t i) {
        return std::sin(tau * frequency * static_cast<double>(i) / rate);
    };
    switch (kind) {
        case NoiseKind::silence:
            break;
        case NoiseKind::whiteNoise:
            for (float& s : samples) {
                s = 0.1f * gaussian(random);
            }
            break;
        case NoiseKind::pinkNoise: {
            // Paul Kellet's economy filter: white noise shaped to fall 3 dB per octave.
            double b0 = 0, b1 = 0, b2 = 0;
            for (float& s : samples) {
                const double white = gaussian(random);
                b0 = 0.99765 * b0 + white * 0.0990460;
                b1 = 0.96300 * b1 + white * 0.2965164;
                b2 = 0.57000 * b2 + white * 1.0526913;
                s = static_cast<float>(0.05 * (b0 + b1 + b2 + white * 0.1848));
            }
            break;
        }
        case NoiseKind::mainsHum:
            for (std::size_t i = 0; i < count; ++i) {
                samples[i] = static_cast<float>(0.2 * tone(50, i) + 0.08 * tone(150, i) +
                                                0.04 * tone(250, i));
            }
            break;
        case NoiseKind::dtmfTones: {
            // 0 3 0 1 2 3: 100 ms tone, 100 ms gap, each digit two sines.
            constexpr std::array<std::array<double, 2>, 6> digits = {
                {{941, 1336}, {697, 1477}, {941, 1336}, {697, 1209}, {697, 1336}, {697, 1477}}};
            const auto step = static_cast<std::size_t>(0.2 * rate);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t digit = i / step;
                if (i % step >= step / 2) {
                    continue;
                }
                const auto& pair = digits[digit % digits.size()];
                samples[i] = static_cast<float>(0.25 * (tone(pair[0], i) + tone(pair[1], i)));
            }
            break;
        }
        case NoiseKind::holdMusic: {
            // A looping arpeggio with soft harmonics, 250 ms per note.
            constexpr std::array<double, 8> notes = {262, 330, 392, 523, 392, 330, 294, 349};
            const auto step = static_cast<std::size_t>(0.25 * rate);
            for (std::size_t i = 0; i < count; ++i) {
                const double frequency = notes[(i / step) % notes.size()];
                const double fade = 1.0 - static_cast<double>(i % step) / static_cast<double>(step);
                samples[i] = static_cast<float>(
                    0.3 * fade * (tone(frequency, i) + 0.3 * tone(2 * frequency, i)));
            }
            break;
        }
    }
    return samples;
}

}  // namespace transcriber
