/*
 * Builds a two-sided call by placing synthesised turns on one shared timeline. A single position
 * moves forward over each turn and the pause after it, and the speaking side is padded with
 * silence up to that position. Each turn's time range and text are recorded along with its
 * samples, so results can be compared with what was said and when.
 */
#include "bench/whisper/SynthesisedCall.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace transcriber {

namespace {

constexpr double rate = 16000.0;

// Even entries go to the remote side, odd ones to the local; an even number of turns keeps each
// line with its speaker when the list repeats.
const std::vector<std::string> turns = {
    "Guten Tag, hier ist die Praxis Doktor Weber, was kann ich für Sie tun?",
    "Guten Tag, mein Name ist Jürgen Becker, ich hätte gern einen Termin.",
    "Worum geht es denn, ist es dringend?",
    "Ich habe seit drei Tagen starke Rückenschmerzen und kann kaum sitzen.",
    "Dann schauen wir mal, morgen um zehn Uhr wäre noch etwas frei.",
    "Das passt mir gut, vielen Dank.",
    "Bringen Sie bitte Ihre Versichertenkarte und die letzten Befunde mit.",
    "Mache ich, soll ich vorher noch etwas beachten?",
    "Nein, kommen Sie einfach zehn Minuten früher zur Anmeldung.",
    "Alles klar, dann bis morgen, auf Wiederhören.",
};

}  // namespace

std::pair<SynthesisedSide, SynthesisedSide> synthesiseCall(double seconds) {
    std::vector<std::vector<float>> voices;
    for (const auto& turn : turns) {
        voices.push_back(spokenGerman(turn));
    }
    SynthesisedSide local, remote;
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::size_t at = static_cast<std::size_t>(0.5 * rate);
    for (std::size_t turn = 0; at < total; ++turn) {
        const auto& voice = voices[turn % voices.size()];
        // A turn that would not fit whole ends the call, leaving silence to the end.
        if (at + voice.size() > total) {
            break;
        }
        SynthesisedSide& speaker = turn % 2 == 0 ? remote : local;
        // This only ever lengthens the side, since the position is already past everything placed
        // before.
        speaker.samples.resize(at, 0.0f);
        speaker.samples.insert(speaker.samples.end(), voice.begin(), voice.end());
        speaker.spoken.push_back(
            {static_cast<double>(at) / rate, static_cast<double>(at + voice.size()) / rate});
        speaker.texts.push_back(turns[turn % turns.size()]);
        // Pauses cycle through 0.6, 0.9, 1.2 and 1.5 s.
        at += voice.size() +
              static_cast<std::size_t>((0.6 + 0.3 * static_cast<double>(turn % 4)) * rate);
    }
    // Both sides must end equally long: the benchmark steps through them together by the local
    // side's length.
    local.samples.resize(total, 0.0f);
    remote.samples.resize(total, 0.0f);
    return {std::move(local), std::move(remote)};
}

}  // namespace transcriber
