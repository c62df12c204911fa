#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "summary/platform/SummaryEngine.h"
#include "transcript/TranscriptSegment.h"

namespace transcriber {

// Prepares the summary while the call runs. It takes each longer settled transcript (the part of
// the call's transcript that can no longer change, as the end of the call will filter it), makes
// the requests the summary will send from it with the summary's own plan, and hands them to the
// engine, which may work ahead on them. The plan is made on this object's thread, so the reader
// thread that hands the transcripts on only stores the latest one.
//
// settled() is called on any thread, never from two at once; end() on the driver's thread once the
// call has ended and before the summary asks its first request. The engine outlives this object.
class SummaryPreparation {
  public:
    explicit SummaryPreparation(SummaryEngine& engine);
    // Ends preparing, as end() does.
    ~SummaryPreparation();
    SummaryPreparation(const SummaryPreparation&) = delete;
    SummaryPreparation& operator=(const SummaryPreparation&) = delete;

    // The settled transcript has grown. Returns at once; a transcript not yet planned is replaced.
    void settled(std::vector<TranscriptSegment> transcript);

    // Ends preparing: waits for the plan being made, then tells the engine that the call has
    // ended. Once is enough; later calls do nothing.
    void end();

  private:
    void run();

    SummaryEngine& engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::vector<TranscriptSegment>> latest_;
    bool ending_ = false;
    bool ended_ = false;
    std::thread thread_;  // started by the first settled transcript
};

}  // namespace transcriber
