#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/SpeakerTranscriber.h"
#include "summary/SummaryPreparation.h"
#include "tool/Events.h"
#include "tool/FrameReader.h"
#include "tool/Platforms.h"
#include "tool/SettledTranscript.h"

namespace transcriber {

// Runs one call on the calling thread, which also reads the frames: start-up, live results, the
// end of the call and the one "done" line. A fatal error writes an "error" line and ends the
// process with status 1; a host that closes standard output ends it with status 1 and no line,
// whenever that happens (see HostWatch).
class CallDriver {
  public:
    CallDriver(const Platforms& platforms, double rate);

    void run();

  private:
    void startTranscribers();
    StreamEnd listen();
    CallTranscript finishTranscribers();
    SummaryOutcome summarize(const std::vector<TranscriptSegment>& segments) const;

    const Platforms& platforms_;
    const double rate_;
    Recogniser recogniser_ = Recogniser::general;
    std::unique_ptr<SpeakerTranscriber> local_;
    std::unique_ptr<SpeakerTranscriber> remote_;
    // While the call runs: what the summary will ask, prepared from what can no longer change.
    SummaryPreparation preparation_;
    SettledTranscript settled_;
};

}  // namespace transcriber
