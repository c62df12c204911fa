#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transcriber {

// Evaluated instruction openings kept on disk from one call to the next. Every request of every
// call begins with the same opening (instructions and schema), and evaluating it is the largest
// single piece of a short call's summary: about 30 s of both cores of the development machine
// for Qwen3-4B's 333 opening tokens. With a stored state a call's first request, or working
// ahead, restores the opening in a fraction of a second.
//
// A state is stored under an identity (what its bytes depend on besides the tokens: the model
// file, the engine build, the processor features, batch size and thread count; see
// openingIdentity()) and its exact tokens. A file whose checksum, identity or tokens do not match
// is never used. Files are read and written only in a directory private to the user (as the
// model store's verification records), each replaced at once, so several calls may share the
// directory; at most `keptOpenings` files stay, the least recently used go first.
//
// Stateless apart from the directory: any thread.
class OpeningStore {
  public:
    static constexpr std::size_t keptOpenings = 4;

    // Stores nothing.
    OpeningStore() = default;
    explicit OpeningStore(std::filesystem::path directory, std::size_t largestState);

    // The stored state of exactly these tokens under this identity; nothing when there is none,
    // it cannot be trusted or it cannot be read (also for want of memory). A state used counts as
    // recently used.
    std::optional<std::vector<std::uint8_t>> load(std::string_view identity,
                                                  const std::vector<std::int32_t>& tokens) const;
    // Best effort: without a stored state the next call evaluates the opening again.
    void save(std::string_view identity, const std::vector<std::int32_t>& tokens,
              const std::vector<std::uint8_t>& state) const;

  private:
    std::filesystem::path file(std::string_view identity,
                               const std::vector<std::int32_t>& tokens) const;
    void dropLeastRecentlyUsed() const;

    std::filesystem::path directory_;
    std::size_t largestState_ = 0;
};

// What a model's evaluated states depend on besides their tokens: the file at `modelFile` as it
// is now (path, device, inode, size, modification time), the engine's build and the processor
// features it uses. Empty when the file cannot be examined.
std::string openingIdentity(const std::filesystem::path& modelFile);

}  // namespace transcriber
