#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace transcriber {

// A stretch of audio to decode: an interim look at the open utterance or a closed one.
struct DecodeJob {
    bool final;
    std::int64_t start;  // samples since the side's first sample
    std::int64_t end;
    std::vector<float> samples;
    // Decoded as carefully as text that stays: a final job, or an interim one whose result may
    // serve as the final one.
    bool careful = false;
    // When the audio thread handed the job over; set by the queue.
    std::chrono::steady_clock::time_point queuedAt{};
};

// Whether a job is decoded with temperature fallback. Fallback retries a pass that loops or
// collapses at rising temperatures, up to six passes in all, for text that stays. A side that is
// behind cannot afford that: a careful job whose decode starts later than fallbackOnlyWithin after
// it was queued (it waited for earlier decodes or for cores) gets one greedy pass, so delays shrink
// back instead of multiplying on a machine that cannot keep up. Interim jobs never fall back.
constexpr std::chrono::milliseconds fallbackOnlyWithin{1500};
bool decodeWithFallback(const DecodeJob& job, std::chrono::steady_clock::time_point decodeStarts);

// Hands decode jobs from a side's audio thread to its decoder thread so that latency stays
// bounded when the CPU falls behind: every final job is kept and decoded in order (no audio is
// ever dropped), but at most one interim job waits, a newer one replaces it, and it is discarded
// as soon as a final job is waiting (the decoder is behind, or the utterance it shows has closed).
// An interim job of exactly a final job's stretch is the final decode started early: its decode
// goes on, and its result can serve the final job. Waiting final jobs are bounded by their audio:
// pushing one waits while a minute of it is queued already, so the audio thread stops taking in
// audio (and the intake's own bound then slows the host) instead of copying it all in here.
class DecodeQueue {
  public:
    static constexpr std::int64_t finalSamplesLimit = 60 * 16000;

    // Waits while the final jobs queued hold finalSamplesLimit samples or more, unless the queue
    // is closed or cancelled meanwhile.
    void pushFinal(DecodeJob job);
    // replacesRunning: the job makes the interim being decoded stale (it covers the same speech
    // and more), so that decode may stop early.
    void offerInterim(DecodeJob job, bool replacesRunning = false);
    // No more jobs will come; next() drains the queue and then gives nothing.
    void close();
    // Drops everything queued; next() gives nothing from now on.
    void cancel();
    // Blocks for the next job: finals in order first, then the waiting interim; nothing at the end.
    std::optional<DecodeJob> next();
    // Set once a final job of another stretch, or an interim job that replaces it, arrives after
    // the last interim job was handed out: that interim's result would be stale, so its decode
    // may stop early and let the newer job start.
    const std::atomic<bool>& interimSuperseded() const { return interimSuperseded_; }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<DecodeJob> finals_;
    std::int64_t finalSamples_ = 0;  // of the jobs in finals_
    std::optional<DecodeJob> interim_;
    std::optional<std::pair<std::int64_t, std::int64_t>> handedOutInterim_;  // its stretch
    bool closed_ = false;
    std::atomic<bool> interimSuperseded_{false};
};

}  // namespace transcriber
