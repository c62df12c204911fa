#include "models/ModelFileInstaller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "models/AssetError.h"
#include "models/FileChecksum.h"
#include "models/HttpTransfer.h"
#include "models/StoreFile.h"

namespace transcriber {
namespace {

constexpr int attemptsPerFile = 3;

std::uint64_t fileLength(const StoreFile& file) {
    return static_cast<std::uint64_t>(file.status().st_size);
}

AssetError failure(AssetError::Kind kind, const ModelFile& file, const std::string& detail) {
    return AssetError(kind, file.name + ": " + detail);
}

// The partial file, created if missing. Whatever else sits under its name (a link, a folder, a
// FIFO) is never opened: a link is dropped (never its target), anything else refused.
StoreFile openPartial(const std::filesystem::path& partial, const ModelFile& file) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(partial, error))) {
        std::filesystem::remove(partial, error);
    }
    auto opened = StoreFile::open(partial, O_RDWR | O_CREAT);
    if (!opened) {
        throw failure(AssetError::Kind::storageFailed, file,
                      "Die Datei " + partial.filename().string() +
                          " kann nicht angelegt werden oder ist keine gewöhnliche Datei.");
    }
    return std::move(*opened);
}

// Refuses to start a download that cannot fit, rather than failing gigabytes later.
void requireFreeSpace(const ModelFile& file, const StoreFile& partial) {
    struct statvfs space {};
    if (::fstatvfs(partial.descriptor(), &space) != 0) {
        return;
    }
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    const std::uint64_t missing = file.size - std::min(file.size, fileLength(partial));
    if (available < missing) {
        throw failure(AssetError::Kind::storageFailed, file, "Nicht genug freier Speicherplatz.");
    }
}

// Leaves a partial file of exactly file.size bytes, or throws.
void downloadPartial(const ModelFile& file, const StoreFile& partial,
                     const std::function<void(std::uint64_t)>& onBytes) {
    const int descriptor = partial.descriptor();
    std::string lastDetail = "Die Verbindung ist abgebrochen.";
    for (int attempt = 0; attempt < attemptsPerFile; ++attempt) {
        std::uint64_t present = fileLength(partial);
        // Longer than the pinned file: these bytes cannot be its beginning.
        if (present > file.size) {
            if (::ftruncate(descriptor, 0) != 0) {
                throw failure(AssetError::Kind::storageFailed, file,
                              "Die Datei kann nicht geschrieben werden.");
            }
            present = 0;
        }
        if (present == file.size) {
            return;
        }
        onBytes(present);

        const TransferResult result =
            transferModelFile(file.url, descriptor, present, file.size, onBytes);
        lastDetail = result.detail;
        switch (result.outcome) {
            case TransferResult::Outcome::complete:
                if (fileLength(partial) == file.size) {
                    return;
                }
                // A body shorter than the file without an error: the server closed early.
                if (result.bytesReceived == 0) {
                    throw failure(AssetError::Kind::downloadFailed, file,
                                  "Der Server lieferte die Datei unvollständig.");
                }
                lastDetail = "Die Verbindung ist abgebrochen.";
                break;
            case TransferResult::Outcome::interrupted:
                if (result.bytesReceived == 0) {
                    throw failure(AssetError::Kind::downloadFailed, file, result.detail);
                }
                break;
            case TransferResult::Outcome::rangeRejected:
                if (::ftruncate(descriptor, 0) != 0) {
                    throw failure(AssetError::Kind::storageFailed, file,
                                  "Die Datei kann nicht geschrieben werden.");
                }
                break;
            case TransferResult::Outcome::oversized:
                throw failure(AssetError::Kind::checksumMismatch, file, result.detail);
            case TransferResult::Outcome::foreign:
            case TransferResult::Outcome::failed:
                throw failure(AssetError::Kind::downloadFailed, file, result.detail);
            case TransferResult::Outcome::writeFailed:
                throw failure(AssetError::Kind::storageFailed, file, result.detail);
        }
    }
    throw failure(AssetError::Kind::downloadFailed, file, lastDetail);
}

void syncDirectory(const std::filesystem::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

// Renames the verified partial file to its final name and checks that what now carries that name
// is the very file that was verified, not something swapped in under the partial name meanwhile.
void moveIntoPlace(const ModelFile& file, const StoreFile& verified,
                   const std::filesystem::path& partial, const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (error) {
        throw failure(AssetError::Kind::storageFailed, file,
                      "Die Datei kann nicht umbenannt werden.");
    }
    struct stat placed {};
    const struct stat opened = verified.status();
    if (::lstat(target.c_str(), &placed) != 0 || placed.st_dev != opened.st_dev ||
        placed.st_ino != opened.st_ino) {
        std::filesystem::remove(target, error);
        throw failure(AssetError::Kind::storageFailed, file,
                      "Die Datei wurde während der Installation ersetzt.");
    }
}

}  // namespace

std::filesystem::path partialDownloadPath(const std::filesystem::path& directory,
                                          const ModelFile& file) {
    return directory / (file.name + ".partial");
}

void installModelFile(const ModelFile& file, const std::filesystem::path& directory,
                      const VerificationRecords& records,
                      const std::function<void(std::uint64_t)>& onBytes) {
    const std::filesystem::path partialPath = partialDownloadPath(directory, file);
    const std::filesystem::path target = directory / file.name;
    std::error_code error;
    const StoreFile partial = openPartial(partialPath, file);
    try {
        requireFreeSpace(file, partial);
        downloadPartial(file, partial, onBytes);
        if (::fsync(partial.descriptor()) != 0) {
            throw failure(AssetError::Kind::storageFailed, file,
                          "Die Datei kann nicht geschrieben werden.");
        }
        if (fileChecksum(partial.descriptor(), file.algorithm) != file.checksum) {
            throw failure(AssetError::Kind::checksumMismatch, file,
                          "Die Prüfsumme stimmt nicht mit der erwarteten überein.");
        }
    } catch (const AssetError& failed) {
        // Bytes that proved wrong must not be resumed; anything else is kept for the next attempt.
        if (failed.kind() == AssetError::Kind::checksumMismatch) {
            std::filesystem::remove(partialPath, error);
        }
        throw;
    }
    moveIntoPlace(file, partial, partialPath, target);
    syncDirectory(directory);
    records.remember(target, partial.status(), file, true);
}

}  // namespace transcriber
