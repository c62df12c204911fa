#include "summary/llama/OpeningStore.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

#include "build-info.h"
#include "llama.h"
#include "models/FileChecksum.h"
#include "models/StoreFile.h"
#include "summary/llama/PromptBatch.h"

namespace transcriber {

namespace {

// Bumped whenever the way this tool evaluates a prompt changes what a state holds.
constexpr std::string_view layoutMark = "TTOPEN1";
constexpr std::size_t checksumLength = 64;  // SHA-256, hex
constexpr std::string_view extension = ".opening";

void appendNumber(std::string& bytes, std::uint64_t number) {
    bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

std::string_view tokenBytes(const std::vector<std::int32_t>& tokens) {
    return {reinterpret_cast<const char*>(tokens.data()), tokens.size() * sizeof(std::int32_t)};
}

std::string serialised(std::string_view identity, const std::vector<std::int32_t>& tokens,
                       const std::vector<std::uint8_t>& state) {
    std::string bytes(layoutMark);
    bytes += '\0';
    appendNumber(bytes, identity.size());
    bytes += identity;
    appendNumber(bytes, tokens.size());
    bytes += tokenBytes(tokens);
    appendNumber(bytes, state.size());
    bytes.append(reinterpret_cast<const char*>(state.data()), state.size());
    bytes += textChecksum(bytes, ChecksumAlgorithm::sha256);
    return bytes;
}

// Reads the file's fields in order; every read checks that the field lies within the bytes.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : rest_(bytes) {}

    std::optional<std::string_view> take(std::size_t length) {
        if (length > rest_.size()) {
            return std::nullopt;
        }
        const auto field = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return field;
    }
    std::optional<std::string_view> takeCounted(std::size_t itemBytes) {
        const auto count = take(sizeof(std::uint64_t));
        if (!count) {
            return std::nullopt;
        }
        std::uint64_t items = 0;
        std::memcpy(&items, count->data(), sizeof items);
        if (items > rest_.size() / itemBytes) {
            return std::nullopt;
        }
        return take(static_cast<std::size_t>(items) * itemBytes);
    }
    bool finished() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

std::optional<std::vector<std::uint8_t>> parsed(std::string_view bytes, std::string_view identity,
                                                const std::vector<std::int32_t>& tokens) {
    if (bytes.size() < checksumLength) {
        return std::nullopt;
    }
    const auto content = bytes.substr(0, bytes.size() - checksumLength);
    if (textChecksum(content, ChecksumAlgorithm::sha256) != bytes.substr(content.size())) {
        return std::nullopt;
    }
    Fields fields(content);
    const auto mark = fields.take(layoutMark.size() + 1);
    const auto storedIdentity = fields.takeCounted(1);
    const auto storedTokens = fields.takeCounted(sizeof(std::int32_t));
    const auto state = fields.takeCounted(1);
    if (!mark || *mark != std::string(layoutMark) + '\0' || storedIdentity != identity ||
        storedTokens != tokenBytes(tokens) || !state || !fields.finished()) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(state->begin(), state->end());
}

}  // namespace

OpeningStore::OpeningStore(std::filesystem::path directory, std::size_t largestState)
    : directory_(std::move(directory)), largestState_(largestState) {}

std::filesystem::path OpeningStore::file(std::string_view identity,
                                         const std::vector<std::int32_t>& tokens) const {
    std::string key(identity);
    key += '\0';
    key += tokenBytes(tokens);
    return directory_ / (textChecksum(key, ChecksumAlgorithm::sha256) + std::string(extension));
}

// Loading and saving only ever save time: a failure of their own (out of memory, a file system
// error) must not fail the request, which then simply evaluates the opening.
std::optional<std::vector<std::uint8_t>> OpeningStore::load(
    std::string_view identity, const std::vector<std::int32_t>& tokens) const {
    if (directory_.empty() || identity.empty() || !isPrivateDirectory(directory_)) {
        return std::nullopt;
    }
    try {
        const auto opened = StoreFile::open(file(identity, tokens), O_RDONLY);
        if (!opened) {
            return std::nullopt;
        }
        const std::size_t overhead = 4096 + identity.size() + tokenBytes(tokens).size();
        const auto bytes = readAll(*opened, largestState_ + overhead);
        if (!bytes) {
            return std::nullopt;
        }
        auto state = parsed(*bytes, identity, tokens);
        if (state) {
            ::futimens(opened->descriptor(), nullptr);  // now: recently used
        }
        return state;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void OpeningStore::save(std::string_view identity, const std::vector<std::int32_t>& tokens,
                        const std::vector<std::uint8_t>& state) const {
    if (directory_.empty() || identity.empty() || state.size() > largestState_ ||
        !makePrivateDirectory(directory_)) {
        return;
    }
    try {
        if (replaceFile(file(identity, tokens), serialised(identity, tokens, state))) {
            dropLeastRecentlyUsed();
        }
    } catch (const std::exception&) {
        // Not stored: the next call evaluates the opening.
    }
}

void OpeningStore::dropLeastRecentlyUsed() const {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> stored;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        std::error_code entryError;
        if (entry.path().extension() == extension && entry.is_regular_file(entryError)) {
            const auto used = entry.last_write_time(entryError);
            if (!entryError) {
                stored.emplace_back(used, entry.path());
            }
        }
    }
    if (stored.size() <= keptOpenings) {
        return;
    }
    std::sort(stored.begin(), stored.end(), std::greater<>());
    for (auto it = stored.begin() + keptOpenings; it != stored.end(); ++it) {
        std::filesystem::remove(it->second, error);
    }
}

std::string openingIdentity(const std::filesystem::path& modelFile) {
    struct stat state {};
    if (::stat(modelFile.c_str(), &state) != 0) {
        return {};
    }
    return fileStateText(modelFile, state) + "\nllama.cpp " + llama_commit() + ' ' +
           std::to_string(llama_build_number()) + '\n' + llama_print_system_info() + "\nbatch " +
           std::to_string(promptBatchTokens);
}

}  // namespace transcriber
