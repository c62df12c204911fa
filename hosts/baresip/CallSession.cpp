/*
 * Passes one call's audio to a child process and stores the JSON lines it answers with. Audio
 * callbacks push into one ring per side; the writer thread drains both about every 20 ms into
 * length-prefixed frames in pending_, while the reader thread splits the child's output into lines
 * for the log and the note. end() only stamps the time: the writer sees the stamp, sends what is
 * left and an E frame, closes the input, waits for the reader's outputEnded_, reaps the child,
 * joins the reader and sets finished_ last.
 */
#include "hosts/baresip/CallSession.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/WholeWrites.h"
#include "hosts/baresip/BaresipInterface.h"
#include "hosts/baresip/CallNote.h"

namespace transcribe {
namespace {

// The frame lengths are copied from memory in the same way, so they depend on this too.
static_assert(std::endian::native == std::endian::little,
              "frames carry the samples' memory as little-endian PCM");

using Clock = std::chrono::steady_clock;
using transcriber::writeAll;
constexpr auto tick = std::chrono::milliseconds(20);

// The peer's URI and the Call-ID come from the other party: only letters, digits and a few
// marks reach a file name, and at most 64 of them.
std::string fileNamePart(const std::string& text) {
    std::string part;
    // Works byte by byte and replaces rather than removes: "a/b" becomes "a_b", so no slash can
    // lead into another folder, and a two-byte UTF-8 letter becomes two underscores.
    for (const char c : text) {
        if (part.size() == 64) {
            break;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == '@';
        part += plain ? c : '_';
    }
    return part.empty() ? "unbekannt" : part;
}

std::string peerName(const std::string& uri) {
    const std::string prefix = "sip:";
    return uri.compare(0, prefix.size(), prefix) == 0 ? uri.substr(prefix.size()) : uri;
}

std::string fileStem(const ModuleConfig& config, const std::string& peer, const std::string& callId,
                     std::time_t startedAt) {
    char date[32] = "";
    std::tm local{};
    if (localtime_r(&startedAt, &local) != nullptr) {
        std::strftime(date, sizeof(date), "%Y-%m-%d_%H%M%S", &local);
    }
    return config.directory + "/" + date + "-" + fileNamePart(peerName(peer)) + "-" +
           fileNamePart(callId);
}

}  // namespace

// stem_ is built from the members peer_ and callId_ because the parameters are already moved from;
// this needs the header to declare both before stem_, and local_ before remote_. The ring size is
// computed in 64 bits: 8000 Hz and 10000 ms give 80000 samples, while 48000 Hz and 100000 ms would
// overflow 32 bits before the division.
CallSession::CallSession(const ModuleConfig& config, std::string callId, std::string peer,
                         uint32_t rate)
    : config_(config),
      callId_(std::move(callId)),
      peer_(std::move(peer)),
      rate_(rate),
      stem_(fileStem(config, peer_, callId_, std::time(nullptr))),
      startedAt_(std::time(nullptr)),
      origin_(Clock::now()),
      local_(static_cast<size_t>(uint64_t{rate} * config.ringMilliseconds / 1000)),
      remote_(local_.ring.capacity()),
      chunk_(rate) {
    std::error_code ignored;  // a folder that cannot be made shows when its files cannot
    // True only when the folder was made just now, so the permissions of a folder that already
    // exists are left alone.
    if (std::filesystem::create_directories(config_.directory, ignored)) {
        std::filesystem::permissions(config_.directory, std::filesystem::perms::owner_all, ignored);
    }
    tool_ = ToolChild::start(config_.toolPath, {"--rate", std::to_string(rate_)});
    if (!tool_.running()) {
        warning("transcribe: call %s: could not start %s: %s\n", callId_.c_str(),
                config_.toolPath.c_str(), tool_.startError().c_str());
        // No thread exists on this path, so nobody else would ever set finished_; tap() then
        // ignores the audio.
        finished_ = true;
        return;
    }
    info("transcribe: call %s: started %s --rate %u, ring %u ms per side\n", callId_.c_str(),
         config_.toolPath.c_str(), rate_, config_.ringMilliseconds);
    // Space for both sides up front: 8000 Hz with a ring of 80000 samples gives 2 * (5 + 2 *
    // 88000) = 352010 bytes. clear() keeps that capacity for the following rounds.
    pending_.reserve(2 * (5 + 2 * (local_.ring.capacity() + rate_)));
    // The reader must be started first, since the writer joins reader_ when it is done.
    reader_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "transcribe-rd");
        readLoop();
    });
    writer_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "transcribe-wr");
        writeLoop();
    });
}

CallSession::~CallSession() {
    end();
    // Joining the writer covers the reader as well. It is not joinable if the tool never started.
    if (writer_.joinable()) {
        writer_.join();
    }
}

void CallSession::tap(Side side, const int16_t* interleaved, size_t frames, unsigned channels) {
    // Relaxed loads are enough: seeing the end a little late only lets a few more samples into the
    // ring.
    if (endedAfter_.load(std::memory_order_relaxed) >= 0 ||
        finished_.load(std::memory_order_relaxed)) {
        return;
    }
    (side == Side::local ? local_ : remote_).ring.push(interleaved, frames, channels);
}

void CallSession::end() {
    int64_t running = -1;
    const auto after = std::chrono::nanoseconds(Clock::now() - origin_).count();
    // Succeeds only while the value is still -1, so the first call fixes the end and a later one,
    // such as the destructor's, cannot move it or extend the deadlines counted from it.
    endedAfter_.compare_exchange_strong(running, after);
}

Clock::time_point CallSession::endOrNow() const {
    // Once the call has ended this stands still, so the duration, the silence still due and the
    // timeout all refer to the same instant.
    const int64_t after = endedAfter_.load();
    return after >= 0 ? origin_ + std::chrono::nanoseconds(after) : Clock::now();
}

std::string CallSession::statusLine() const {
    std::lock_guard lock(mutex_);
    return callId_ + "  " + peer_ + "  " + clockTime(secondsSinceStart()) + "  " +
           (lastPhrase_.empty() ? std::string("-") : lastPhrase_);
}

bool CallSession::outputEnded() const {
    std::lock_guard lock(mutex_);
    return outputEnded_;
}

double CallSession::secondsSinceStart() const {
    return std::chrono::duration<double>(endOrNow() - origin_).count();
}

void CallSession::writeLoop() {
    uint64_t droppedReported = 0;
    for (;;) {
        // Read before the position: if end() falls between the two lines, this round still counts
        // as a running one and the next one sees both.
        const bool ending = this->ending();
        const auto position = endOrNow();
        // The tool took too long to accept the rest. The deadline below has then passed too, so
        // the end frame is not sent and reap() kills a tool that is still running.
        if (ending && Clock::now() >= position + config_.doneTimeout) {
            break;
        }
        if (!toolReading_) {
            // The tool closed its input but may still print; the rings are emptied so that they do
            // not fill up and count this audio as dropped.
            local_.ring.pop(chunk_.data(), chunk_.size());
            remote_.ring.pop(chunk_.data(), chunk_.size());
        } else if (pendingOffset_ == pending_.size()) {
            // New frames are built only after the previous batch has gone out whole. While the
            // pipe is full, audio waits in the rings, which keeps pending_ bounded.
            pending_.clear();
            pendingOffset_ = 0;
            const std::chrono::duration<double> elapsed = position - origin_;
            // Samples each side should have delivered by now: 2.5 s at 8000 Hz makes 20000.
            const auto due = static_cast<uint64_t>(elapsed.count() * rate_);
            const bool localDone = fillPending(local_, 'L', due);
            const bool remoteDone = fillPending(remote_, 'R', due);
            // pending_ must be empty as well, because frames added in this very round have not
            // been written yet.
            if (ending && localDone && remoteDone && pending_.empty()) {
                break;
            }
        }
        if (toolReading_ && !flushPending()) {
            toolReading_ = false;
            warning("transcribe: call %s: the transcriber stopped reading its input\n",
                    callId_.c_str());
        }
        if (!toolReading_ && (ending || outputEnded())) {
            break;  // a tool that has gone is reaped at once, not at the end of the call
        }
        const uint64_t dropped = local_.ring.droppedSamples() + remote_.ring.droppedSamples();
        // Warns at the first loss only, as droppedReported stays above zero afterwards; the totals
        // are logged at the end.
        if (dropped > droppedReported && droppedReported == 0) {
            warning(
                "transcribe: call %s: the transcriber does not keep up, its ring of %u ms "
                "per side is full: dropping audio\n",
                callId_.c_str(), config_.ringMilliseconds);
        }
        droppedReported = dropped;
        std::this_thread::sleep_for(tick);
    }

    // Counted from the end of the call, or from now if the tool went away while the call was still
    // running.
    const auto deadline = endOrNow() + config_.doneTimeout;
    if (toolReading_) {
        const std::string payload =
            "{\"noticeSeconds\":" + std::to_string(config_.noticeSeconds) + "}";
        // Writes a header with length 0, whose last four bytes are then overwritten with the
        // payload's real length. {"noticeSeconds":0} has 19 bytes, so the whole frame takes 24.
        appendFrame('E', nullptr, 0);
        const uint32_t length = static_cast<uint32_t>(payload.size());
        std::memcpy(pending_.data() + pending_.size() - 4, &length, 4);
        pending_.insert(pending_.end(), payload.begin(), payload.end());
        // flushPending() also returns true when the pipe is full, hence the pause before the next
        // try.
        while (pendingOffset_ < pending_.size() && Clock::now() < deadline && flushPending()) {
            if (pendingOffset_ < pending_.size()) {
                std::this_thread::sleep_for(tick);
            }
        }
    }
    tool_.closeInput();
    {
        // The scope releases mutex_ before the join below: a reader that missed the deadline still
        // needs it to set outputEnded_.
        std::unique_lock lock(mutex_);
        outputEndedChanged_.wait_until(lock, deadline, [this] { return outputEnded_; });
    }
    // Reaping comes before joining: a tool that hangs keeps its output open and the reader blocked
    // in read() until it is killed here.
    const std::string outcome = tool_.reap(deadline);
    reader_.join();
    const auto seconds = [this](uint64_t samples) { return static_cast<double>(samples) / rate_; };
    info(
        "transcribe: call %s: transcriber %s; dropped %.1f s local, %.1f s remote; padded "
        "%.1f s local, %.1f s remote\n",
        callId_.c_str(), outcome.c_str(), seconds(local_.ring.droppedSamples()),
        seconds(remote_.ring.droppedSamples()), seconds(local_.padded), seconds(remote_.padded));
    // Last, so that whoever sees finished() knows the reader is joined and the child reaped.
    finished_.store(true);
}

// Adds this side's frames for one tick to pending_: silence first when the side lags the call's
// clock (a late start, hold, DTX, lost packets, audio dropped from a full ring), so that its
// audio stays where it was said, then what the ring holds. Returns true when nothing of the
// side is left to send.
bool CallSession::fillPending(SideState& side, char kind, uint64_t due) {
    // Packets arrive in bursts and late by a few tens of milliseconds: a lag below `allowed`
    // is jitter, and padding stops `latency` short of the clock.
    const uint64_t allowed = rate_ / 5;
    const uint64_t latency = rate_ * 6 / 100;
    // Samples still in the ring are not missing, so they do not count as lag.
    const uint64_t have = side.written + side.ring.readable();
    // At 8000 Hz `allowed` is 1600 and `latency` 480. With 20000 due and 16000 there, the lag is
    // 4000 - 480 = 3520 samples of silence. The subtraction cannot wrap, since the gap exceeds
    // `allowed`, which is larger than `latency`.
    if (due > have + allowed) {
        const uint64_t lag = due - have - latency;
        const size_t pad = static_cast<size_t>(std::min<uint64_t>(lag, rate_));
        appendSilence(kind, pad);
        side.written += pad;
        side.padded += pad;
        // At most one second of silence is added per round. The ring is left untouched until the
        // gap is filled, or its audio would land too early.
        if (pad < lag) {
            return false;
        }
    }
    const size_t count = side.ring.pop(chunk_.data(), chunk_.size());
    if (count > 0) {
        appendFrame(kind, chunk_.data(), count);
        side.written += count;
    }
    return side.ring.readable() == 0;
}

// A frame is one kind byte, the payload length in bytes as four bytes, then the payload: three
// samples make 5 + 6 = 11 bytes. With a count of 0 only the header is added, which callers can
// patch.
void CallSession::appendFrame(char kind, const int16_t* samples, size_t count) {
    const uint32_t length = static_cast<uint32_t>(count * sizeof(int16_t));
    char header[5];
    header[0] = kind;
    std::memcpy(header + 1, &length, 4);
    pending_.insert(pending_.end(), header, header + 5);
    if (count > 0) {
        const char* bytes = reinterpret_cast<const char*>(samples);
        pending_.insert(pending_.end(), bytes, bytes + length);
    }
}

void CallSession::appendSilence(char kind, size_t count) {
    appendFrame(kind, nullptr, 0);
    const uint32_t length = static_cast<uint32_t>(count * sizeof(int16_t));
    std::memcpy(pending_.data() + pending_.size() - 4, &length, 4);
    // Growing the vector with zeros supplies the silent samples without a buffer of their own.
    pending_.resize(pending_.size() + length, 0);
}

// Returns false only when the tool no longer takes input. pendingOffset_ may stop in the middle of
// a frame, and the next call goes on from that byte.
bool CallSession::flushPending() {
    while (pendingOffset_ < pending_.size()) {
        const long count =
            tool_.writeSome(pending_.data() + pendingOffset_, pending_.size() - pendingOffset_);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;  // the pipe is full: the rest goes at a later tick
        }
        pendingOffset_ += static_cast<size_t>(count);
    }
    return true;
}

void CallSession::readLoop() {
    // O_NOFOLLOW refuses a symbolic link under this name, and 0600 keeps the transcript to its
    // owner. If opening fails, the lines are still handled and the note is still tried.
    logFile_ = ::open((stem_ + ".jsonl").c_str(),
                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (logFile_ < 0) {
        warning("transcribe: call %s: cannot write %s.jsonl: %s\n", callId_.c_str(), stem_.c_str(),
                std::strerror(errno));
    }
    char buffer[4096];
    for (;;) {
        const size_t count = tool_.read(buffer, sizeof(buffer));
        if (count == 0) {
            break;
        }
        partialLine_.append(buffer, count);
        size_t lineEnd;
        // A read can end anywhere in a line: "ab\nc" handles "ab" and keeps "c" for the next read.
        while ((lineEnd = partialLine_.find('\n')) != std::string::npos) {
            handleLine(partialLine_.substr(0, lineEnd));
            partialLine_.erase(0, lineEnd + 1);
        }
    }
    // The last line may come without a newline.
    if (!partialLine_.empty()) {
        handleLine(partialLine_);
    }
    if (logFile_ >= 0) {
        ::close(logFile_);
    }
    if (doneLine_.empty()) {
        warning("transcribe: call %s: the transcriber ended without a done line\n",
                callId_.c_str());
    } else {
        writeNote();
    }
    // Set after the note is dealt with, so the writer's wait covers the note too.
    std::lock_guard lock(mutex_);
    outputEnded_ = true;
    outputEndedChanged_.notify_all();
}

void CallSession::handleLine(const std::string& line) {
    // Stored before parsing, so even a line that is not JSON reaches the log.
    if (logFile_ >= 0) {
        writeAll(logFile_, line + "\n");
    }
    // With false as the third argument a syntax error yields a discarded value instead of an
    // exception, and that is not an object.
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object()) {
        return;
    }
    const std::string type = event.value("type", std::string());
    if (type == "ready") {
        info("transcribe: call %s: transcriber ready\n", callId_.c_str());
    } else if (type == "error") {
        warning("transcribe: call %s: transcriber error: %s\n", callId_.c_str(),
                event.value("message", std::string()).c_str());
    } else if (type == "result" && event.value("final", false)) {
        const std::string text = event.value("text", std::string());
        const bool local = event.value("speaker", std::string()) == "local";
        char times[64];
        std::snprintf(times, sizeof(times), "%.1f-%.1f s", event.value("start", 0.0),
                      event.value("end", 0.0));
        info("transcribe: call %s: [%s %s] %s\n", callId_.c_str(), local ? "local" : "remote",
             times, text.c_str());
        std::lock_guard lock(mutex_);
        lastPhrase_ = text;
    } else if (type == "done") {
        doneLine_ = line;
    }
}

// Written to a temporary file and renamed, so a reader never sees half a note.
void CallSession::writeNote() {
    const nlohmann::json done = nlohmann::json::parse(doneLine_, nullptr, false);
    const std::string note =
        renderCallNote(CallFacts{peer_, startedAt_, secondsSinceStart()}, done);
    const std::string path = stem_ + ".md";
    const std::string temporary = path + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The data is synced before the rename, so that a crash does not leave the final name on an
    // incomplete note.
    const bool written = fd >= 0 && writeAll(fd, note) && ::fsync(fd) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        info("transcribe: call %s: call note %s\n", callId_.c_str(), path.c_str());
    } else {
        ::unlink(temporary.c_str());
        warning("transcribe: call %s: cannot write %s\n", callId_.c_str(), path.c_str());
    }
}

}  // namespace transcribe
