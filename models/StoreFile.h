#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace transcriber {

// An open file of the model store, closed with the object. Opening never follows a symbolic link
// where links are refused, and always checks with fstat that what was opened is a regular file:
// a link or device planted under a store name must never be read, truncated or rewritten.
class StoreFile {
  public:
    enum class Links { refuse, follow };

    // Opens an existing regular file (flags O_RDONLY or O_RDWR, plus O_CREAT to create it 0644).
    // Nothing when it is missing, is a link (with Links::refuse) or is not a regular file.
    static std::optional<StoreFile> open(const std::filesystem::path& path, int flags,
                                         Links links = Links::refuse);

    StoreFile(StoreFile&& other) noexcept;
    StoreFile& operator=(StoreFile&&) = delete;
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;
    ~StoreFile();

    int descriptor() const { return descriptor_; }
    // The file's state now (size, modification time, device and inode).
    struct stat status() const;

  private:
    explicit StoreFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};

// True when the directory belongs to this process's user and no one else may write to it: only
// then may its files be trusted and written. Follows a link to the directory itself.
bool isPrivateDirectory(const std::filesystem::path& directory);

// The path made absolute (as it stands, when that fails) and normal.
std::filesystem::path normalisedPath(const std::filesystem::path& path);

// What a fact remembered about the file at `path` holds for, as text: its normalised path on the
// first line, then its device, inode, size and modification time (nanoseconds). Replacing,
// rewriting or touching the file changes it.
std::string fileStateText(const std::filesystem::path& path, const struct stat& state);

// Creates `directory` (mode 0700, its parents as needed) unless it exists; true when it is then
// private to the user.
bool makePrivateDirectory(const std::filesystem::path& directory);

// Every byte of `file` from its start; nothing when it cannot be read or holds more than `limit`.
std::optional<std::string> readAll(const StoreFile& file, std::size_t limit);

// Replaces `file` by `bytes` at once for every reader: written to a temporary file beside it, then
// renamed over it. False when that failed; the old file is then as it was and no temporary stays.
bool replaceFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace transcriber
