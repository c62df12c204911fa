#include "models/SetLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "models/AssetError.h"

namespace transcriber {

std::optional<SetLock> SetLock::acquire(const std::filesystem::path& lockFile, bool wait) {
    auto file = StoreFile::open(lockFile, O_RDWR | O_CREAT);
    if (!file) {
        throw AssetError(AssetError::Kind::storageFailed,
                         "Die Sperrdatei " + lockFile.filename().string() +
                             " kann nicht angelegt werden oder ist keine gewöhnliche Datei.");
    }
    int result = 0;
    do {
        result = ::flock(file->descriptor(), wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (!wait && errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw AssetError(AssetError::Kind::storageFailed,
                         "Die Sperrdatei kann nicht gesperrt werden.");
    }
    return SetLock(std::move(*file));
}

bool SetLock::isHeld(const std::filesystem::path& lockFile) {
    const auto file = StoreFile::open(lockFile, O_RDONLY);
    return file && ::flock(file->descriptor(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace transcriber
