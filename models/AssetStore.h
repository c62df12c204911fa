#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/AssetLocations.h"
#include "models/AssetStatus.h"
#include "models/ModelCatalogue.h"
#include "models/StoreFile.h"
#include "models/VerificationRecord.h"

namespace transcriber {

// Fraction 0..1 of the bytes of the whole set; called on the installing thread. An exception it
// throws cancels the installation (the partial download is kept) and reaches install's caller.
using AssetProgress = std::function<void(double)>;

// What the store knows about one file of a set, for the companion command's listing.
struct ModelFileState {
    std::string name;
    std::uint64_t size = 0;
    std::optional<std::filesystem::path> installedAt;  // verified copy, if any
    std::uint64_t partialBytes = 0;                    // kept for resuming
};

// Status, installation and removal of the catalogue's model sets. Stateless apart from the files
// on disk: several stores (in one or several processes, on any thread) may share a directory.
// Installing a set holds an advisory lock (flock) on <userDirectory>/.<set>.lock for its whole
// duration, and one on <userDirectory>/.<file>.lock while it downloads a file that other sets
// share. Files in the user directory are never opened through a link, and that directory is used
// only while it belongs to the user and no one else may write to it. A file is hashed once; its
// verdict is remembered in locations().verificationDirectory (VerificationRecords).
class AssetStore {
  public:
    explicit AssetStore(AssetLocations locations,
                        ModelCatalogue catalogue = ModelCatalogue::standard());

    static AssetLocations defaultLocations() { return AssetLocations::defaultLocations(); }

    // Never throws for I/O problems: what cannot be read counts as not installed.
    AssetStatus status(std::string_view setId) const;

    // Downloads, verifies and atomically installs every missing file. Returns at once, without
    // calling progress, when the set is installed; waits while another installer holds the lock.
    // Throws AssetError, unsafeDirectory when the user directory belongs to someone else or others
    // may write to it. A failed install leaves no file that status() or path() would accept; a
    // partial download is kept for the next attempt unless its bytes proved wrong.
    void install(std::string_view setId, const AssetProgress& progress = {}) const;

    // Path of the verified file that fills a role in an installed set. Throws AssetError
    // (unknownSet when the set or the role is unknown, notInstalled).
    std::filesystem::path path(std::string_view setId, ModelRole role) const;

    // Where path() will most likely find the file, decided without reading it: the first copy of
    // the pinned size not known to be wrong. Cheap enough for every start; path() still verifies
    // (and may name another copy, or none, when this one proves wrong). Throws AssetError
    // unknownSet.
    std::optional<std::filesystem::path> likelyPath(std::string_view setId, ModelRole role) const;

    // Deletes the set's files, checks and partial downloads from the user directory (system-wide
    // copies stay, and so does a file that another installed set also uses). Throws AssetError
    // busy while an installer holds the lock, unsafeDirectory as install does.
    void remove(std::string_view setId) const;

    std::vector<ModelFileState> inspect(std::string_view setId) const;

    const ModelCatalogue& catalogue() const { return catalogue_; }
    const AssetLocations& locations() const { return locations_; }

  private:
    // An existing copy of a file, open for reading.
    struct Copy {
        std::filesystem::path path;
        StoreFile file;
    };

    const ModelSet& requireSet(std::string_view setId) const;
    const ModelFile& requireFile(const ModelSet& set, ModelRole role) const;
    void requirePrivateUserDirectory() const;
    // The file's copies in search order: the user's own first, then the system-wide ones.
    std::vector<Copy> copies(const ModelFile& file) const;
    std::optional<std::filesystem::path> locateVerified(const ModelFile& file) const;
    // Every file's verified location, or nothing when one is missing or wrong.
    std::optional<std::vector<std::filesystem::path>> locateAll(const ModelSet& set) const;
    bool isSharedWithOtherSet(const ModelSet& set, const ModelFile& file) const;
    bool isUsedByOtherInstalledSet(const ModelSet& set, const ModelFile& file) const;

    AssetLocations locations_;
    ModelCatalogue catalogue_;
    VerificationRecords records_;
};

}  // namespace transcriber
