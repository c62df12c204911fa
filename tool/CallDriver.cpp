#include "tool/CallDriver.h"

#include <unistd.h>

#include <optional>

#include "speech/TranscriptError.h"
#include "summary/CallSummarizer.h"
#include "tool/EndOfCallPayload.h"
#include "tool/FatalError.h"
#include "tool/HostWatch.h"
#include "tool/HostWords.h"
#include "tool/OutputChannel.h"
#include "tool/StandardInput.h"

namespace transcriber {

namespace {

// Hands each piece of a frame to the transcriber of its side, on the reader thread, and tells
// the settled transcript how far each side's audio has come.
class TranscriberSink : public AudioSink {
  public:
    TranscriberSink(SpeakerTranscriber& local, SpeakerTranscriber& remote,
                    SettledTranscript& settled, double rate)
        : local_(local), remote_(remote), settled_(settled), rate_(rate) {}

    void append(FrameSide side, const std::int16_t* samples, std::size_t count) override {
        const bool isLocal = side == FrameSide::local;
        auto& transcriber = isLocal ? local_ : remote_;
        transcriber.append(samples, static_cast<std::int64_t>(count), rate_);
        auto& heard = isLocal ? localSamples_ : remoteSamples_;
        heard += count;
        // The level series are written on this thread only, so they can be read here.
        settled_.heard(transcriber.speaker(), static_cast<double>(heard) / rate_,
                       {local_.levels(), remote_.levels()});
    }

  private:
    SpeakerTranscriber& local_;
    SpeakerTranscriber& remote_;
    SettledTranscript& settled_;
    double rate_;
    std::uint64_t localSamples_ = 0;
    std::uint64_t remoteSamples_ = 0;
};

}  // namespace

CallDriver::CallDriver(const Platforms& platforms, double rate)
    : platforms_(platforms),
      rate_(rate),
      preparation_(*platforms.summary),
      settled_([&preparation = preparation_](const std::vector<TranscriptSegment>& settled) {
          preparation.settled(settled);
      }) {}

void CallDriver::run() {
    try {
        std::optional<HostWatch> hostWatch(std::in_place, STDOUT_FILENO);
        startTranscribers();
        const StreamEnd end = listen();
        const double notice = noticeSeconds(end.endPayload);
        const CallTranscript transcript = finishTranscribers();
        CallReport report;
        report.closedInput = !end.endPayload.has_value();
        report.segments = transcript.kept({local_->levels(), remote_->levels()}, notice);
        report.echoesRemoved = transcript.finals().size() - report.segments.size();
        report.engine = hostWord(recogniser_);
        // Working ahead went on while the last phrases were decoded; the summary asks alone.
        preparation_.end();
        report.summary = summarize(report.segments);
        // A host may close its end as soon as it has the last line; from here on only the write
        // of that line can tell whether the host was still there.
        hostWatch.reset();
        if (!emit(doneEvent(report))) {
            endWithoutHost();
        }
    } catch (...) {
        endWithError(std::current_exception());
    }
}

void CallDriver::startTranscribers() {
    auto& speech = *platforms_.speech;
    const auto resolution = SpeakerTranscriber::resolve(speech);
    if (!resolution) {
        throw TranscriptError(TranscriptError::unsupportedLocale);
    }
    recogniser_ = resolution->recogniser;
    if (SpeakerTranscriber::availability(speech) ==
        SpeakerTranscriber::Availability::needsDownload) {
        SpeakerTranscriber::installAssets(speech);
    }
    local_ = std::make_unique<SpeakerTranscriber>(speech, TranscriptSpeaker::local,
                                                  resolution->locale, recogniser_);
    remote_ = std::make_unique<SpeakerTranscriber>(speech, TranscriptSpeaker::remote,
                                                   resolution->locale, recogniser_);
    // The callback shares nothing with the driver but the output channel and the settled
    // transcript.
    const auto report = [&settled = settled_](const TranscriptSegment& segment, bool final) {
        bool written = true;
        try {
            written = emit(resultEvent(segment, final));
        } catch (...) {
            // An event that cannot even be built is lost like one that cannot be serialised.
        }
        if (!written) {
            endWithoutHost();
        }
        try {
            settled.result(segment, final);
        } catch (...) {
            // Without it only preparation for the summary is lost.
        }
    };
    local_->onResult = report;
    remote_->onResult = report;
    local_->start();
    remote_->start();
    if (!emit(readyEvent(hostWord(recogniser_)))) {
        endWithoutHost();
    }
}

// Reads frames until the end of the call; the transcribers get no audio after this returns.
StreamEnd CallDriver::listen() {
    StandardInput input(STDIN_FILENO);
    TranscriberSink sink(*local_, *remote_, settled_, rate_);
    return readFrames(input, sink);
}

// Finishes the local side, then the remote one, and merges their finals in call order.
CallTranscript CallDriver::finishTranscribers() {
    CallTranscript transcript;
    for (const auto& final : local_->finish()) {
        transcript.add(final);
    }
    for (const auto& final : remote_->finish()) {
        transcript.add(final);
    }
    return transcript;
}

SummaryOutcome CallDriver::summarize(const std::vector<TranscriptSegment>& segments) const {
    if (segments.empty()) {
        return {SummaryStatus::empty, std::nullopt, std::nullopt};
    }
    auto& engine = *platforms_.summary;
    if (const auto reason = engine.unavailability()) {
        return {SummaryStatus::unavailable, std::nullopt, std::string(hostWord(reason))};
    }
    try {
        return {SummaryStatus::done, CallSummarizer::summarize(engine, segments), std::nullopt};
    } catch (...) {
        return {SummaryStatus::failed, std::nullopt, describe(std::current_exception())};
    }
}

}  // namespace transcriber
