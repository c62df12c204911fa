#include "hosts/baresip/CallNote.h"

#include <cmath>
#include <cstdio>

namespace transcribe {
namespace {

std::string stringOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void appendList(std::string& note, const nlohmann::json& summary, const char* key,
                const char* heading) {
    note += std::string("\n## ") + heading + "\n\n";
    const auto found = summary.find(key);
    bool any = false;
    if (found != summary.end() && found->is_array()) {
        for (const auto& item : *found) {
            if (item.is_string()) {
                note += "- " + item.get<std::string>() + "\n";
                any = true;
            }
        }
    }
    if (!any) {
        note += "Keine.\n";
    }
}

void appendSummary(std::string& note, const nlohmann::json& done) {
    const std::string status = stringOf(done, "summaryStatus");
    const auto summary = done.find("summary");
    if (status != "done" || summary == done.end() || !summary->is_object()) {
        note += "\n## Zusammenfassung\n\n";
        if (status == "empty") {
            note += "Im Gespräch wurde nichts erkannt.\n";
        } else if (status == "unavailable") {
            note += "Keine Zusammenfassung: das Sprachmodell ist nicht verfügbar.\n";
        } else {
            note += "Die Zusammenfassung ist fehlgeschlagen.\n";
        }
        const std::string error = stringOf(done, "summaryError");
        if (!error.empty()) {
            note += "(" + error + ")\n";
        }
        return;
    }
    note += "\n## Anliegen\n\n" + stringOf(*summary, "concern") + "\n";
    appendList(note, *summary, "agreements", "Vereinbarungen");
    appendList(note, *summary, "todos", "Aufgaben");
    note += "\n## Rückruf\n\n";
    const auto callback = summary->find("callbackNeeded");
    const bool needed =
        callback != summary->end() && callback->is_boolean() && callback->get<bool>();
    note += needed ? "Ja" : "Nein";
    const std::string callbackNote = stringOf(*summary, "callbackNote");
    note += callbackNote.empty() ? ".\n" : ": " + callbackNote + "\n";
}

void appendTranscript(std::string& note, const nlohmann::json& done) {
    note += "\n## Verlauf\n\n";
    const auto segments = done.find("segments");
    bool any = false;
    if (segments != done.end() && segments->is_array()) {
        for (const auto& segment : *segments) {
            if (!segment.is_object()) {
                continue;
            }
            const auto start = segment.find("start");
            const double seconds =
                start != segment.end() && start->is_number() ? start->get<double>() : 0.0;
            const std::string side =
                stringOf(segment, "speaker") == "local" ? "Sie" : "Gegenstelle";
            note += "- **" + clockTime(seconds) + " " + side + ":** " + stringOf(segment, "text") +
                    "\n";
            any = true;
        }
    }
    if (!any) {
        note += "Nichts erkannt.\n";
    }
}

}  // namespace

std::string clockTime(double seconds) {
    const long total = static_cast<long>(std::floor(std::max(0.0, seconds)));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof(text), "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string renderCallNote(const CallFacts& facts, const nlohmann::json& done) {
    char when[64] = "";
    std::tm local{};
    if (localtime_r(&facts.startedAt, &local) != nullptr) {
        std::strftime(when, sizeof(when), "%d.%m.%Y, %H:%M:%S Uhr", &local);
    }
    std::string note = "# Gesprächsnotiz\n\n";
    note += "- **Gesprächspartner:** " + facts.peer + "\n";
    note += std::string("- **Beginn:** ") + when + "\n";
    note += "- **Dauer:** " + clockTime(facts.durationSeconds) + "\n";
    appendSummary(note, done);
    appendTranscript(note, done);
    return note;
}

}  // namespace transcribe
