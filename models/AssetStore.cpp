#include "models/AssetStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "models/AssetError.h"
#include "models/ModelFileInstaller.h"
#include "models/SetLock.h"
#include "models/StoreFile.h"
#include "models/VerificationRecord.h"

namespace transcriber {
namespace {

// Progress is reported when it moved by at least this much, so a terminal bar or a host's
// observer is not called for every network chunk.
constexpr double progressStep = 0.001;

std::filesystem::path lockPath(const AssetLocations& locations, std::string_view name) {
    return locations.userDirectory / ("." + std::string(name) + ".lock");
}

class ProgressReporter {
  public:
    ProgressReporter(const AssetProgress& progress, std::uint64_t total)
        : progress_(progress), total_(total) {}

    void report(std::uint64_t bytesDone) {
        if (!progress_ || total_ == 0) {
            return;
        }
        const double fraction =
            std::min(1.0, static_cast<double>(bytesDone) / static_cast<double>(total_));
        if (fraction - lastReported_ < progressStep && !(fraction == 1.0 && lastReported_ < 1.0)) {
            return;
        }
        lastReported_ = fraction;
        progress_(fraction);
    }

    void finish() {
        if (lastReported_ >= 0.0) {
            report(total_);
        }
    }

  private:
    const AssetProgress& progress_;
    std::uint64_t total_;
    double lastReported_ = -1.0;
};

}  // namespace

AssetStore::AssetStore(AssetLocations locations, ModelCatalogue catalogue)
    : locations_(std::move(locations)),
      catalogue_(std::move(catalogue)),
      records_(locations_.verificationDirectory) {}

const ModelSet& AssetStore::requireSet(std::string_view setId) const {
    const ModelSet* set = catalogue_.find(setId);
    if (set == nullptr) {
        throw AssetError(AssetError::Kind::unknownSet, "Unbekanntes Modell: " + std::string(setId));
    }
    return *set;
}

const ModelFile& AssetStore::requireFile(const ModelSet& set, ModelRole role) const {
    const ModelFile* file = set.file(role);
    if (file == nullptr) {
        throw AssetError(AssetError::Kind::unknownSet,
                         "Das Modell " + set.id + " enthält keine Datei dieser Art.");
    }
    return *file;
}

void AssetStore::requirePrivateUserDirectory() const {
    if (!isPrivateDirectory(locations_.userDirectory)) {
        throw AssetError(AssetError::Kind::unsafeDirectory,
                         "Das Verzeichnis " + locations_.userDirectory.string() +
                             " muss dem eigenen Benutzer gehören und darf nur für ihn "
                             "beschreibbar sein (chmod 700).");
    }
}

std::vector<AssetStore::Copy> AssetStore::copies(const ModelFile& file) const {
    std::vector<Copy> found;
    // A copy in a folder that others may write could be swapped at any time: it is not used.
    if (isPrivateDirectory(locations_.userDirectory)) {
        const std::filesystem::path own = locations_.userDirectory / file.name;
        if (auto opened = StoreFile::open(own, O_RDONLY)) {
            found.push_back({own, std::move(*opened)});
        }
    }
    // System-wide folders belong to the administrator, who may well link a file there.
    for (const auto& directory : locations_.systemDirectories) {
        const std::filesystem::path copy = directory / file.name;
        if (auto opened = StoreFile::open(copy, O_RDONLY, StoreFile::Links::follow)) {
            found.push_back({copy, std::move(*opened)});
        }
    }
    return found;
}

std::optional<std::filesystem::path> AssetStore::locateVerified(const ModelFile& file) const {
    for (const Copy& copy : copies(file)) {
        if (records_.matches(copy.path, copy.file, file)) {
            return copy.path;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::filesystem::path>> AssetStore::locateAll(const ModelSet& set) const {
    std::vector<std::filesystem::path> paths;
    for (const ModelFile& file : set.files) {
        auto found = locateVerified(file);
        if (!found) {
            return std::nullopt;
        }
        paths.push_back(std::move(*found));
    }
    return paths;
}

AssetStatus AssetStore::status(std::string_view setId) const {
    const ModelSet* set = catalogue_.find(setId);
    if (set == nullptr) {
        return AssetStatus::unsupported;
    }
    if (locateAll(*set)) {
        return AssetStatus::installed;
    }
    if (SetLock::isHeld(lockPath(locations_, setId))) {
        return AssetStatus::downloading;
    }
    return AssetStatus::supported;
}

void AssetStore::install(std::string_view setId, const AssetProgress& progress) const {
    const ModelSet& set = requireSet(setId);
    if (locateAll(set)) {
        return;
    }

    std::error_code error;
    std::filesystem::create_directories(locations_.userDirectory.parent_path(), error);
    if (::mkdir(locations_.userDirectory.c_str(), 0700) != 0 && errno != EEXIST) {
        throw AssetError(AssetError::Kind::storageFailed,
                         "Das Modellverzeichnis kann nicht angelegt werden.");
    }
    requirePrivateUserDirectory();
    const auto lock = SetLock::acquire(lockPath(locations_, setId), true);

    ProgressReporter reporter(progress, set.totalSize());
    std::uint64_t done = 0;
    for (const ModelFile& file : set.files) {
        // An installer of another set may be writing the same file.
        const std::optional<SetLock> fileLock =
            isSharedWithOtherSet(set, file)
                ? SetLock::acquire(lockPath(locations_, file.name), true)
                : std::nullopt;
        // Another installer may have finished while this one waited for a lock.
        if (!locateVerified(file)) {
            installModelFile(file, locations_.userDirectory, records_,
                             [&](std::uint64_t bytes) { reporter.report(done + bytes); });
        }
        done += file.size;
    }
    reporter.finish();
}

std::filesystem::path AssetStore::path(std::string_view setId, ModelRole role) const {
    const ModelSet& set = requireSet(setId);
    const ModelFile& file = requireFile(set, role);
    const auto paths = locateAll(set);
    if (!paths) {
        throw AssetError(AssetError::Kind::notInstalled, "Nicht installiert: " + set.id);
    }
    return (*paths)[static_cast<std::size_t>(&file - set.files.data())];
}

std::optional<std::filesystem::path> AssetStore::likelyPath(std::string_view setId,
                                                            ModelRole role) const {
    const ModelFile& file = requireFile(requireSet(setId), role);
    for (const Copy& copy : copies(file)) {
        const struct stat state = copy.file.status();
        if (static_cast<std::uint64_t>(state.st_size) == file.size &&
            records_.recall(copy.path, state, file) != false) {
            return copy.path;
        }
    }
    return std::nullopt;
}

void AssetStore::remove(std::string_view setId) const {
    const ModelSet& set = requireSet(setId);
    std::error_code error;
    if (!std::filesystem::is_directory(locations_.userDirectory, error)) {
        return;
    }
    requirePrivateUserDirectory();
    const auto lock = SetLock::acquire(lockPath(locations_, setId), false);
    if (!lock) {
        throw AssetError(AssetError::Kind::busy, "Eine andere Installation läuft gerade.");
    }
    for (const ModelFile& file : set.files) {
        if (isUsedByOtherInstalledSet(set, file)) {
            continue;
        }
        const std::filesystem::path target = locations_.userDirectory / file.name;
        records_.forget(target);
        for (const auto& path : {target, partialDownloadPath(locations_.userDirectory, file)}) {
            std::filesystem::remove(path, error);
            if (error) {
                throw AssetError(AssetError::Kind::storageFailed,
                                 file.name + ": Die Datei kann nicht gelöscht werden.");
            }
        }
    }
}

bool AssetStore::isSharedWithOtherSet(const ModelSet& set, const ModelFile& file) const {
    return std::any_of(catalogue_.sets().begin(), catalogue_.sets().end(),
                       [&](const ModelSet& other) {
                           return other.id != set.id && other.file(file.role) != nullptr &&
                                  *other.file(file.role) == file;
                       });
}

bool AssetStore::isUsedByOtherInstalledSet(const ModelSet& set, const ModelFile& file) const {
    return std::any_of(catalogue_.sets().begin(), catalogue_.sets().end(),
                       [&](const ModelSet& other) {
                           return other.id != set.id && other.file(file.role) != nullptr &&
                                  *other.file(file.role) == file && locateAll(other).has_value();
                       });
}

std::vector<ModelFileState> AssetStore::inspect(std::string_view setId) const {
    const ModelSet& set = requireSet(setId);
    std::vector<ModelFileState> states;
    for (const ModelFile& file : set.files) {
        ModelFileState state{file.name, file.size, locateVerified(file), 0};
        const auto partial =
            StoreFile::open(partialDownloadPath(locations_.userDirectory, file), O_RDONLY);
        if (partial) {
            state.partialBytes = static_cast<std::uint64_t>(partial->status().st_size);
        }
        states.push_back(std::move(state));
    }
    return states;
}

}  // namespace transcriber
