#include "models/StoreFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "base/FileReads.h"
#include "base/WholeWrites.h"

namespace transcriber {

std::optional<StoreFile> StoreFile::open(const std::filesystem::path& path, int flags,
                                         Links links) {
    // O_NONBLOCK: a FIFO planted under a store name must not block the open.
    int descriptor = -1;
    do {
        descriptor = ::open(
            path.c_str(),
            flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0),
            0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::nullopt;
    }
    StoreFile file(descriptor);
    if (!S_ISREG(file.status().st_mode)) {
        return std::nullopt;
    }
    return file;
}

StoreFile::StoreFile(StoreFile&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

StoreFile::~StoreFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

struct stat StoreFile::status() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        info.st_mode = 0;
    }
    return info;
}

bool isPrivateDirectory(const std::filesystem::path& directory) {
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path normalisedPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

std::string fileStateText(const std::filesystem::path& path, const struct stat& state) {
    const long long modified =
        static_cast<long long>(state.st_mtim.tv_sec) * 1'000'000'000LL + state.st_mtim.tv_nsec;
    return normalisedPath(path).string() + '\n' + std::to_string(state.st_dev) + ' ' +
           std::to_string(state.st_ino) + ' ' + std::to_string(state.st_size) + ' ' +
           std::to_string(modified);
}

bool makePrivateDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory.parent_path(), error);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isPrivateDirectory(directory);
}

std::optional<std::string> readAll(const StoreFile& file, std::size_t limit) {
    const auto size = file.status().st_size;
    if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
        return std::nullopt;
    }
    // One byte more than the size: a file that grew meanwhile is not read in part.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        const auto count = readAt(file.descriptor(), bytes.data() + length, bytes.size() - length,
                                  static_cast<off_t>(length));
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        length += *count;
    }
    if (length != static_cast<std::size_t>(size)) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

bool replaceFile(const std::filesystem::path& file, std::string_view bytes) {
    std::string temporary = (file.parent_path() / ".replacing-XXXXXX").string();
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool written = writeAll(descriptor, bytes);
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace transcriber
