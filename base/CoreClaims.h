#pragma once

#include <filesystem>
#include <vector>

namespace transcriber {

// Cores that the decodes of every transcriber process of this user hold right now. Each call runs
// in a process of its own, and each process only knows its own decodes: two calls whose phrases
// end at the same moment would both start decodes on every core, and ggml's workers, spinning at
// their barriers, then hold each other up (two calls on two cores: final p95 4.3 s against 0.6 s
// for one alone). A claim is an exclusive lock (flock) on one of one file per processor in a
// folder only this user can write; the kernel releases it when its holder closes it or ends,
// however it ends. Any thread; claims never wait.
class CoreClaims {
  public:
    // The cores one decode claimed, released when it ends.
    class Held {
      public:
        Held() = default;
        Held(Held&& other) noexcept;
        Held& operator=(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held();
        int count() const { return count_; }

      private:
        friend class CoreClaims;
        void release();

        int count_ = 0;
        std::vector<int> files_;  // open and locked; empty where nothing is shared
    };

    // $XDG_RUNTIME_DIR/transcriber-tool-cores where that is set, else
    // /tmp/transcriber-tool-cores-<user id>.
    static std::filesystem::path folderForThisUser();

    // Shares nothing: every claim is granted in full.
    CoreClaims() = default;
    // Makes the folder where it is missing. A folder that is not a directory of this user's,
    // closed to everyone else, shares nothing: every claim is then granted in full, as it is
    // for a process alone on the machine.
    CoreClaims(const std::filesystem::path& folder, int processors);
    CoreClaims(const CoreClaims&) = delete;
    CoreClaims& operator=(const CoreClaims&) = delete;
    ~CoreClaims();

    bool shared() const { return folder_ >= 0; }

    // Up to `wanted` cores that no other decode holds now; none where all are held.
    Held claim(int wanted) const;

  private:
    int folder_ = -1;
    int processors_ = 1;
};

}  // namespace transcriber
