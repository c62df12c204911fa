#include "models/SummaryServerChoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "models/StoreFile.h"

namespace transcriber {
namespace {

// Far longer than any address or key an operator writes; a larger file is not one of ours.
constexpr std::size_t longestFile = 8192;

std::optional<std::string> readPrivateFile(const std::filesystem::path& file) {
    if (!isPrivateDirectory(file.parent_path())) {
        return std::nullopt;
    }
    const auto opened = StoreFile::open(file, O_RDONLY);
    if (!opened) {
        return std::nullopt;
    }
    return readAll(*opened, longestFile);
}

bool hasSpaceOrControl(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20U || byte == 0x7FU) {
            return true;
        }
    }
    return false;
}

std::string storageProblem(const std::filesystem::path& file) {
    return "Die Einstellung konnte nicht in " + file.string() + " gespeichert werden.";
}

}  // namespace

std::optional<std::string> SummaryServerChoice::addressProblem(const std::string& url) {
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) {
        return "Die Adresse muss mit https:// (oder http://) beginnen.";
    }
    if (url.size() > 2048 || hasSpaceOrControl(url)) {
        return "Die Adresse darf keine Leer- oder Steuerzeichen enthalten.";
    }
    const std::string rest = url.substr(https ? 8 : 7);
    const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) {
        return "In der Adresse fehlt der Rechnername.";
    }
    if (authority.find('@') != std::string::npos) {
        return "Die Adresse darf keinen Benutzernamen und kein Passwort enthalten; der Schlüssel "
               "gehört in die Schlüsseldatei.";
    }
    return std::nullopt;
}

std::optional<SummaryServerAddress> SummaryServerChoice::stored() const {
    const auto text = readPrivateFile(choiceFile());
    if (!text) {
        return std::nullopt;
    }
    SummaryServerAddress address;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("url=")) {
            address.url = line.substr(4);
        } else if (line == "api=openai") {
            address.openAi = true;
        } else if (line.starts_with("model=")) {
            address.model = line.substr(6);
        } else if (line != "api=llama-server" && !line.empty()) {
            return std::nullopt;
        }
    }
    if (addressProblem(address.url) || hasSpaceOrControl(address.model)) {
        return std::nullopt;
    }
    return address;
}

std::optional<std::string> SummaryServerChoice::apiKey() const {
    auto key = readPrivateFile(keyFile());
    if (!key) {
        return std::nullopt;
    }
    while (!key->empty() && (key->back() == '\n' || key->back() == '\r')) {
        key->pop_back();
    }
    // A key goes into an HTTP header: one that could end the line is refused.
    if (key->empty() || hasSpaceOrControl(*key)) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> SummaryServerChoice::choose(const SummaryServerAddress& address) const {
    if (auto problem = addressProblem(address.url)) {
        return problem;
    }
    if (hasSpaceOrControl(address.model)) {
        return "Der Modellname darf keine Leer- oder Steuerzeichen enthalten.";
    }
    if (!makePrivateDirectory(directory_)) {
        return storageProblem(choiceFile()) + " Das Verzeichnis " + directory_.string() +
               " muss dem eigenen Benutzer gehören und darf nur für ihn beschreibbar sein "
               "(chmod 700).";
    }
    std::string text =
        "url=" + address.url + "\napi=" + (address.openAi ? "openai" : "llama-server") + "\n";
    if (!address.model.empty()) {
        text += "model=" + address.model + "\n";
    }
    // A unique temporary renamed over the name: nothing planted there is followed.
    if (!replaceFile(choiceFile(), text)) {
        return storageProblem(choiceFile());
    }
    return std::nullopt;
}

std::optional<std::string> SummaryServerChoice::forget() const {
    // A link there goes, never the file it names.
    if (::unlink(choiceFile().c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        return storageProblem(choiceFile());
    }
    return std::nullopt;
}

}  // namespace transcriber
