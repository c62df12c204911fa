#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "models/ModelCatalogue.h"

namespace transcriber {

// The user's choice among sets that serve one purpose: the set named like the purpose (the
// default, e.g. "speech") or a set of the catalogue that stands in for it (its alternativeTo).
// Kept as one line, the chosen set's id, in <directory>/<purpose>-model; without that file the
// default set is used. The companion command writes it, the engines read it, each in its own
// process; the file is replaced atomically, so a reader sees either the old or the new choice.
// The file is handled as the model store's files are (StoreFile.h): it counts only as a regular
// file, not a link, in a folder private to the user, and it is written through a unique
// temporary file, so nothing planted under either name is followed, read or rewritten.
class ModelChoice {
  public:
    explicit ModelChoice(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // $XDG_CONFIG_HOME/transcriber-tool, by default ~/.config/transcriber-tool.
    static std::filesystem::path defaultDirectory();

    // Where the choices are kept; the other settings of the user's configuration go beside them.
    const std::filesystem::path& directory() const { return directory_; }

    // The set to use for the purpose: the stored choice while the catalogue offers it as a stand-in
    // for the purpose, otherwise the default set. Never throws and never waits: an unreadable,
    // outdated or unsafe choice (a link, a FIFO, a folder others may write) counts as none.
    std::string chosenSet(const ModelCatalogue& catalogue, std::string_view purpose) const;

    // Makes the set the choice for the purpose it serves and returns that purpose; choosing a
    // default set forgets the stored choice. Throws AssetError (unknownSet; storageFailed where
    // the choice cannot be stored safely, e.g. in a folder others may write).
    std::string choose(const ModelCatalogue& catalogue, std::string_view setId) const;

  private:
    std::filesystem::path fileFor(std::string_view purpose) const;

    std::filesystem::path directory_;
};

}  // namespace transcriber
