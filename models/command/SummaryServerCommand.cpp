#include "models/command/SummaryServerCommand.h"

namespace transcriber {
namespace {

int show(const SummaryServerChoice& choice, std::ostream& output) {
    const auto address = choice.stored();
    if (!address) {
        output << "Zusammenfassungen entstehen auf diesem Rechner.\n";
        return 0;
    }
    output << "Zusammenfassungen entstehen auf dem Server " << address->url << " ("
           << (address->openAi ? "OpenAI-kompatibel" : "llama-server") << ")";
    if (!address->model.empty()) {
        output << ", Modell " << address->model;
    }
    output << ". Das Transkript verlässt dabei diesen Rechner.\n";
    output << (choice.apiKey() ? "API-Schlüssel aus " : "Kein API-Schlüssel in ")
           << choice.keyFile().string() << "\n";
    return 0;
}

}  // namespace

int runSummaryServerCommand(const std::vector<std::string>& arguments,
                            const SummaryServerChoice& choice, std::ostream& output,
                            std::ostream& errors) {
    if (arguments.empty()) {
        return show(choice, output);
    }
    if (arguments[0] == "local") {
        if (arguments.size() != 1) {
            return 2;
        }
        if (const auto problem = choice.forget()) {
            errors << "Fehler: " << *problem << "\n";
            return 1;
        }
        output << "Zusammenfassungen entstehen wieder auf diesem Rechner.\n";
        return 0;
    }
    SummaryServerAddress address{arguments[0], false, ""};
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        if (arguments[at] == "--openai") {
            address.openAi = true;
        } else if (arguments[at] == "--model" && at + 1 < arguments.size()) {
            address.model = arguments[++at];
        } else {
            return 2;
        }
    }
    if (const auto problem = choice.choose(address)) {
        errors << "Fehler: " << *problem << "\n";
        return 1;
    }
    show(choice, output);
    if (address.url.starts_with("http://")) {
        output << "Achtung: Über http:// geht das Transkript unverschlüsselt durchs Netz.\n";
    }
    return 0;
}

}  // namespace transcriber
