// Everything the module keeps for one call: the started tool, one ring per side, the writer
// thread that turns the rings into frames on one timeline, and the reader thread that stores
// the tool's lines and writes the call note.
//
// Threads: made, ended and listed on baresip's main thread; tap() on the audio threads (the
// source's thread for the local side, the RTP thread for the remote side); the writer and the
// reader are the session's own. The module's registry owns the session; audio filter states
// hold a reference so that a late callback never meets a destroyed session.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/baresip/ModuleConfig.h"
#include "hosts/baresip/SampleRing.h"
#include "hosts/baresip/ToolChild.h"

namespace transcribe {

enum class Side { local, remote };

class CallSession {
  public:
    // Starts the tool at `rate` Hz and the session's threads. A tool that cannot start is
    // logged; the session then only waits to be ended.
    CallSession(const ModuleConfig& config, std::string callId, std::string peer, uint32_t rate);
    ~CallSession();  // ends the call if needed and joins (bounded by the done timeout)
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;

    uint32_t rate() const { return rate_; }
    const std::string& callId() const { return callId_; }

    // Audio thread: never blocks, locks or allocates.
    void tap(Side side, const int16_t* interleaved, size_t frames, unsigned channels);

    // Main thread, at the end of the call: the writer sends the rest, the end frame, closes the
    // tool's input and waits for its "done" line up to the timeout. Returns at once.
    void end();
    bool finished() const { return finished_.load(); }

    // Main thread: one line for the /transcribe command.
    std::string statusLine() const;

  private:
    struct SideState {
        explicit SideState(size_t capacity) : ring(capacity) {}
        SampleRing ring;
        uint64_t written = 0;  // samples sent to the tool, padding included (writer only)
        uint64_t padded = 0;   // writer only
    };

    void writeLoop();
    void readLoop();
    bool fillPending(SideState& side, char kind, uint64_t due);
    void appendFrame(char kind, const int16_t* samples, size_t count);
    void appendSilence(char kind, size_t count);
    bool flushPending();
    void handleLine(const std::string& line);
    void appendToLog(const std::string& line);
    void writeNote();
    bool ending() const { return endedAfter_.load() >= 0; }
    // The call's end, or now while it runs.
    std::chrono::steady_clock::time_point endOrNow() const;
    double secondsSinceStart() const;
    bool outputEnded() const;

    const ModuleConfig config_;
    const std::string callId_;
    const std::string peer_;
    const uint32_t rate_;
    const std::string stem_;  // <dir>/<date>-<peer>-<call-id>
    const std::time_t startedAt_;
    const std::chrono::steady_clock::time_point origin_;
    SideState local_;
    SideState remote_;
    ToolChild tool_;

    // When the call ended, in nanoseconds after origin_; negative while it runs.
    std::atomic<int64_t> endedAfter_{-1};
    std::atomic<bool> finished_{false};

    // Writer thread only.
    std::vector<char> pending_;
    size_t pendingOffset_ = 0;
    std::vector<int16_t> chunk_;
    bool toolReading_ = true;

    // Reader thread only, until outputEnded_.
    int logFile_ = -1;
    std::string partialLine_;
    std::string doneLine_;

    mutable std::mutex mutex_;  // guards the members below
    std::condition_variable outputEndedChanged_;
    bool outputEnded_ = false;
    std::string lastPhrase_;

    std::thread reader_;
    std::thread writer_;
};

}  // namespace transcribe
