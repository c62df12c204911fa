#include "models/ModelChoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "models/AssetError.h"
#include "models/StoreFile.h"
#include "models/UserDirectories.h"

namespace transcriber {
namespace {

// Longer than any set id; a larger file is not a choice this command wrote.
constexpr std::size_t longestChoice = 256;

AssetError storageFailed(const std::filesystem::path& file, const std::string& reason = "") {
    return AssetError(
        AssetError::Kind::storageFailed,
        "Die Auswahl konnte nicht in " + file.string() + " gespeichert werden." + reason);
}

// The id stored in `file`, or nothing. Read by the rules of the model store: only from a folder
// no one else may write, only a small regular file, never through a link, and never waiting on a
// FIFO or device planted under the name.
std::optional<std::string> storedId(const std::filesystem::path& file) {
    if (!isPrivateDirectory(file.parent_path())) {
        return std::nullopt;
    }
    const auto opened = StoreFile::open(file, O_RDONLY);
    if (!opened) {
        return std::nullopt;
    }
    auto stored = readAll(*opened, longestChoice);
    if (!stored) {
        return std::nullopt;
    }
    while (!stored->empty() && (stored->back() == '\n' || stored->back() == '\r')) {
        stored->pop_back();
    }
    return stored;
}

// Removes the stored choice; a link there goes, never the file it names.
void forget(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        throw storageFailed(file);
    }
}

}  // namespace

std::filesystem::path ModelChoice::defaultDirectory() {
    return userBaseDirectory("XDG_CONFIG_HOME", ".config") / "transcriber-tool";
}

std::filesystem::path ModelChoice::fileFor(std::string_view purpose) const {
    return directory_ / (std::string(purpose) + "-model");
}

std::string ModelChoice::chosenSet(const ModelCatalogue& catalogue,
                                   std::string_view purpose) const {
    const std::optional<std::string> stored = storedId(fileFor(purpose));
    if (!stored) {
        return std::string(purpose);
    }
    const ModelSet* set = catalogue.find(*stored);
    if (set != nullptr && set->alternativeTo == purpose) {
        return *stored;
    }
    return std::string(purpose);
}

std::string ModelChoice::choose(const ModelCatalogue& catalogue, std::string_view setId) const {
    const ModelSet* set = catalogue.find(setId);
    if (set == nullptr) {
        throw AssetError(AssetError::Kind::unknownSet, "„" + std::string(setId) + "“");
    }
    const std::string purpose = set->alternativeTo.empty() ? set->id : set->alternativeTo;
    const std::filesystem::path file = fileFor(purpose);
    if (set->alternativeTo.empty()) {
        forget(file);
        return purpose;
    }
    if (!makePrivateDirectory(directory_)) {
        std::error_code ignored;
        if (!std::filesystem::is_directory(directory_, ignored)) {
            throw storageFailed(file);
        }
        throw storageFailed(file, " Das Verzeichnis " + directory_.string() +
                                      " muss dem eigenen Benutzer gehören und darf nur für ihn "
                                      "beschreibbar sein (chmod 700).");
    }
    // A unique temporary renamed over the name: a link or FIFO planted there is replaced, not
    // followed, and a reader sees the old choice or the new one, never a part.
    if (!replaceFile(file, set->id + '\n')) {
        throw storageFailed(file);
    }
    return purpose;
}

}  // namespace transcriber
