#include "models/command/ModelsCommand.h"

#include <filesystem>
#include <string_view>

#include "models/AssetError.h"
#include "models/ModelChoice.h"
#include "models/command/ProgressBar.h"
#include "models/command/SummaryServerCommand.h"

namespace transcriber {
namespace {

constexpr std::string_view usage =
    "Verwendung: transcriber-models <Befehl> [Modell]\n"
    "\n"
    "Befehle:\n"
    "  list              zeigt alle Modelle, wo sie installiert sind und welche gewählt sind\n"
    "  install [Modell]  lädt ein Modell herunter, prüft und installiert es\n"
    "                    (Standard: die gewählte Spracherkennung)\n"
    "  remove [Modell]   löscht die eigene Kopie eines Modells\n"
    "                    (Standard: die gewählte Spracherkennung)\n"
    "  use <Modell>      wählt das Modell, das die Mitschrift verwendet, z. B.\n"
    "                    use speech-large-v3-turbo; use speech kehrt zum Standard zurück\n"
    "  summary-server <Adresse> [--openai] [--model <Name>]\n"
    "                    lässt die Zusammenfassungen von einem Server erstellen: llama-server\n"
    "                    von llama.cpp, mit --openai jeder OpenAI-kompatible Server. Das\n"
    "                    Transkript jedes Anrufs verlässt dann diesen Rechner.\n"
    "  summary-server local\n"
    "                    erstellt die Zusammenfassungen wieder auf diesem Rechner\n"
    "  summary-server    zeigt, wo die Zusammenfassungen entstehen\n";

const char* statusText(AssetStatus status) {
    switch (status) {
        case AssetStatus::installed:
            return "installiert";
        case AssetStatus::supported:
            return "nicht installiert";
        case AssetStatus::downloading:
            return "wird gerade installiert";
        case AssetStatus::unsupported:
            return "nicht verfügbar";
    }
    return "nicht verfügbar";
}

std::string knownSets(const AssetStore& store) {
    std::string names;
    for (const ModelSet& set : store.catalogue().sets()) {
        names += (names.empty() ? "" : ", ") + set.id;
    }
    return names;
}

// Whether other sets can stand in for this one, or it stands in for another.
bool hasChoices(const ModelCatalogue& catalogue, const ModelSet& set) {
    if (!set.alternativeTo.empty()) {
        return true;
    }
    for (const ModelSet& other : catalogue.sets()) {
        if (other.alternativeTo == set.id) {
            return true;
        }
    }
    return false;
}

int list(const AssetStore& store, const ModelChoice& choice, std::ostream& output) {
    const ModelCatalogue& catalogue = store.catalogue();
    output << "Modellverzeichnis: " << store.locations().userDirectory.string() << "\n";
    for (const ModelSet& set : catalogue.sets()) {
        const std::string& purpose = set.alternativeTo.empty() ? set.id : set.alternativeTo;
        const bool chosen =
            hasChoices(catalogue, set) && choice.chosenSet(catalogue, purpose) == set.id;
        output << "\n"
               << set.id << " – " << set.title << ": " << statusText(store.status(set.id)) << " ("
               << formatMebibytes(set.totalSize()) << ")" << (chosen ? ", gewählt" : "") << "\n";
        for (const ModelFileState& file : store.inspect(set.id)) {
            output << "  " << file.name << "  " << formatMebibytes(file.size) << "  ";
            if (file.installedAt) {
                output << "installiert: " << file.installedAt->string();
            } else if (file.partialBytes > 0) {
                output << "teilweise geladen (" << formatMebibytes(file.partialBytes) << ")";
            } else {
                output << "fehlt";
            }
            output << "\n";
        }
    }
    return 0;
}

int install(const AssetStore& store, const ModelSet& set, std::ostream& output,
            std::ostream& errors, bool showProgress) {
    if (store.status(set.id) == AssetStatus::installed) {
        output << "„" << set.id << "“ ist bereits installiert.\n";
        return 0;
    }
    if (store.status(set.id) == AssetStatus::downloading) {
        output << "Eine andere Installation von „" << set.id << "“ läuft; warte auf sie …\n";
    }
    output << "Lade „" << set.id << "“ herunter (" << formatMebibytes(set.totalSize()) << ") …\n"
           << std::flush;

    const std::uint64_t total = set.totalSize();
    int lastPercentTenth = -1;
    bool drewBar = false;
    const AssetProgress progress = [&](double fraction) {
        const int percentTenth = static_cast<int>(fraction * 1000.0);
        if (percentTenth == lastPercentTenth) {
            return;
        }
        lastPercentTenth = percentTenth;
        drewBar = true;
        errors << "\r" << progressBarLine(fraction, total) << std::flush;
    };
    try {
        store.install(set.id, showProgress ? progress : AssetProgress{});
    } catch (const AssetError& error) {
        if (drewBar) {
            errors << "\n";
        }
        errors << "Fehler: " << error.what() << "\n";
        if (!error.detail().empty()) {
            errors << "  " << error.detail() << "\n";
        }
        if (error.kind() == AssetError::Kind::downloadFailed) {
            errors << "  Bereits geladene Daten bleiben erhalten; ein erneuter Aufruf setzt den "
                      "Download fort.\n";
        }
        return 1;
    }
    if (drewBar) {
        errors << "\n";
    }
    output << "„" << set.id << "“ ist installiert.\n";
    return 0;
}

bool hasOwnCopy(const AssetStore& store, const ModelSet& set) {
    const std::filesystem::path& own = store.locations().userDirectory;
    for (const ModelFileState& file : store.inspect(set.id)) {
        if (file.partialBytes > 0 ||
            std::filesystem::exists(std::filesystem::symlink_status(own / file.name))) {
            return true;
        }
    }
    return false;
}

int remove(const AssetStore& store, const ModelSet& set, std::ostream& output,
           std::ostream& errors) {
    if (!hasOwnCopy(store, set)) {
        output << "Von „" << set.id << "“ ist keine eigene Kopie vorhanden.\n";
        return 0;
    }
    try {
        store.remove(set.id);
    } catch (const AssetError& error) {
        errors << "Fehler: " << error.what() << "\n";
        if (!error.detail().empty()) {
            errors << "  " << error.detail() << "\n";
        }
        return 1;
    }
    output << "Die eigene Kopie von „" << set.id << "“ ist entfernt.\n";
    for (const ModelFileState& file : store.inspect(set.id)) {
        if (file.installedAt) {
            output << "Systemweite Kopie bleibt erhalten: " << file.installedAt->string() << "\n";
        }
    }
    return 0;
}

int use(const AssetStore& store, const ModelChoice& choice, const LiveCheck& keepsUpLive,
        const ModelSet& set, std::ostream& output, std::ostream& errors) {
    std::string purpose;
    try {
        purpose = choice.choose(store.catalogue(), set.id);
    } catch (const AssetError& error) {
        errors << "Fehler: " << error.what() << "\n  " << error.detail() << "\n";
        return 1;
    }
    output << "Für „" << purpose << "“ wird jetzt „" << set.id << "“ verwendet.\n";
    if (purpose == ModelCatalogue::speechSetId && keepsUpLive(set) == false) {
        errors << "Achtung: „" << set.id
               << "“ hält auf diesem Rechner bei einem Anruf nicht Schritt (Prozessorkerne, "
                  "Vektorbefehle oder Arbeitsspeicher reichen nicht). Die Mitschrift verwendet "
                  "hier deshalb die Diktiererkennung („"
               << ModelCatalogue::dictationSetId << "“).\n";
    }
    if (store.status(set.id) != AssetStatus::installed) {
        output << "Es ist noch nicht installiert: „transcriber-models install " << set.id
               << "“ lädt es jetzt, sonst lädt es der nächste Anruf.\n";
    }
    return 0;
}

}  // namespace

int runModelsCommand(const std::vector<std::string>& arguments, const AssetStore& store,
                     const ModelChoice& choice, const LiveCheck& keepsUpLive, std::ostream& output,
                     std::ostream& errors, bool showProgress) {
    if (arguments.size() == 1 &&
        (arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h")) {
        output << usage;
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "summary-server") {
        const int status =
            runSummaryServerCommand({arguments.begin() + 1, arguments.end()},
                                    SummaryServerChoice(choice.directory()), output, errors);
        if (status == 2) {
            errors << usage;
        }
        return status;
    }
    if (arguments.empty() || arguments.size() > 2) {
        errors << usage;
        return 2;
    }
    const std::string& command = arguments[0];
    if (command == "list" && arguments.size() == 1) {
        return list(store, choice, output);
    }
    if (command == "use" && arguments.size() == 1) {
        errors << usage;
        return 2;
    }
    if (command != "install" && command != "remove" && command != "use") {
        errors << "Unbekannter Befehl „" << command << "“.\n\n" << usage;
        return 2;
    }
    const std::string setId =
        arguments.size() == 2 ? arguments[1]
                              : choice.chosenSet(store.catalogue(), ModelCatalogue::speechSetId);
    const ModelSet* set = store.catalogue().find(setId);
    if (set == nullptr) {
        errors << "Unbekanntes Modell „" << setId << "“. Verfügbar: " << knownSets(store) << "\n";
        return 1;
    }
    if (command == "use") {
        return use(store, choice, keepsUpLive, *set, output, errors);
    }
    return command == "install" ? install(store, *set, output, errors, showProgress)
                                : remove(store, *set, output, errors);
}

}  // namespace transcriber
