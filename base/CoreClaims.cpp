#include "base/CoreClaims.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace transcriber {

CoreClaims::Held::Held(Held&& other) noexcept
    : count_(std::exchange(other.count_, 0)), files_(std::exchange(other.files_, {})) {}

CoreClaims::Held& CoreClaims::Held::operator=(Held&& other) noexcept {
    if (this != &other) {
        release();
        count_ = std::exchange(other.count_, 0);
        files_ = std::exchange(other.files_, {});
    }
    return *this;
}

CoreClaims::Held::~Held() { release(); }

void CoreClaims::Held::release() {
    for (const int file : files_) {
        ::close(file);  // closing the only descriptor of the open file drops its lock
    }
    files_.clear();
    count_ = 0;
}

std::filesystem::path CoreClaims::folderForThisUser() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / "transcriber-tool-cores";
    }
    return "/tmp/transcriber-tool-cores-" + std::to_string(::geteuid());
}

CoreClaims::CoreClaims(const std::filesystem::path& folder, int processors)
    : processors_(std::max(1, processors)) {
    ::mkdir(folder.c_str(), 0700);  // an existing folder is checked below like a new one
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return;
    }
    // Another user's folder, or one others may write, could be made to hold every claim or to
    // point the files elsewhere: such a folder shares nothing.
    struct stat status {};
    if (::fstat(opened, &status) != 0 || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(opened);
        return;
    }
    folder_ = opened;
}

CoreClaims::~CoreClaims() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

CoreClaims::Held CoreClaims::claim(int wanted) const {
    Held held;
    if (!shared()) {
        held.count_ = wanted;
        return held;
    }
    // A descriptor of its own per claim: a lock belongs to the open file, so two decodes of one
    // process exclude each other just as two processes do.
    for (int core = 0; core < processors_ && held.count_ < wanted; ++core) {
        const std::string name = "core-" + std::to_string(core);
        const int file =
            ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            ++held.count_;  // a file that cannot be opened shares nothing: the core is not held up
            continue;
        }
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            ::close(file);
            continue;
        }
        held.files_.push_back(file);
        ++held.count_;
    }
    return held;
}

}  // namespace transcriber
