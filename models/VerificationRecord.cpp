#include "models/VerificationRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "models/FileChecksum.h"

namespace transcriber {
namespace {

// A record is far smaller than this; anything longer is not one of ours.
constexpr std::size_t recordLimit = 8192;

std::string recordText(const std::filesystem::path& path, const struct stat& state,
                       const ModelFile& entry, bool matches) {
    return fileStateText(path, state) + ' ' +
           (entry.algorithm == ChecksumAlgorithm::sha1 ? "sha1 " : "sha256 ") + entry.checksum +
           (matches ? " good\n" : " bad\n");
}

std::optional<std::string> readRecord(const std::filesystem::path& record) {
    const auto file = StoreFile::open(record, O_RDONLY);
    if (!file) {
        return std::nullopt;
    }
    return readAll(*file, recordLimit);
}

}  // namespace

VerificationRecords::VerificationRecords(std::filesystem::path directory)
    : directory_(std::move(directory)) {}

std::filesystem::path VerificationRecords::recordFile(const std::filesystem::path& path) const {
    // Named after a digest of the path: one flat folder, no characters of the path in file names.
    return directory_ / textChecksum(normalisedPath(path).string(), ChecksumAlgorithm::sha256);
}

bool VerificationRecords::matches(const std::filesystem::path& path, const StoreFile& file,
                                  const ModelFile& entry) const {
    const struct stat state = file.status();
    if (static_cast<std::uint64_t>(state.st_size) != entry.size) {
        return false;
    }
    if (const auto verdict = recall(path, state, entry)) {
        return *verdict;
    }
    const auto checksum = fileChecksum(file.descriptor(), entry.algorithm);
    // A read error says nothing about the bytes: it is not remembered.
    if (!checksum) {
        return false;
    }
    const bool good = *checksum == entry.checksum;
    remember(path, state, entry, good);
    return good;
}

std::optional<bool> VerificationRecords::recall(const std::filesystem::path& path,
                                                const struct stat& state,
                                                const ModelFile& entry) const {
    if (directory_.empty() || !isPrivateDirectory(directory_)) {
        return std::nullopt;
    }
    const auto stored = readRecord(recordFile(path));
    if (!stored) {
        return std::nullopt;
    }
    if (*stored == recordText(path, state, entry, true)) {
        return true;
    }
    if (*stored == recordText(path, state, entry, false)) {
        return false;
    }
    return std::nullopt;
}

void VerificationRecords::remember(const std::filesystem::path& path, const struct stat& state,
                                   const ModelFile& entry, bool matches) const {
    if (directory_.empty() || !makePrivateDirectory(directory_)) {
        return;
    }
    replaceFile(recordFile(path), recordText(path, state, entry, matches));
}

void VerificationRecords::forget(const std::filesystem::path& path) const {
    if (directory_.empty()) {
        return;
    }
    ::unlink(recordFile(path).c_str());
}

}  // namespace transcriber
