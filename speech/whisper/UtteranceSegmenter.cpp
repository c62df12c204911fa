#include "speech/whisper/UtteranceSegmenter.h"

#include <algorithm>

namespace transcriber {

UtteranceSegmenter::UtteranceSegmenter(UtteranceSettings settings) : settings_(settings) {}

std::int64_t UtteranceSegmenter::earliestNeededSample() const {
    if (open_) {
        return start_;
    }
    return std::max(closedUpTo_, windows_ * settings_.windowSamples - settings_.paddingSamples);
}

void UtteranceSegmenter::open(std::int64_t window) {
    open_ = true;
    continued_ = false;
    firstVoiced_ = window * settings_.windowSamples;
    start_ = std::max(closedUpTo_, firstVoiced_ - settings_.paddingSamples);
    lastVoicedEnd_ = windowEnd(window);
    lastInterimEnd_ = start_;
    pauseLooked_ = false;
    recent_.clear();
}

void UtteranceSegmenter::close(std::int64_t end, std::vector<UtteranceEvent>& events) {
    open_ = false;
    if (!continued_ && lastVoicedEnd_ - firstVoiced_ < settings_.minSpeechSamples) {
        return;
    }
    events.push_back({UtteranceEvent::Kind::final, start_, end});
    closedUpTo_ = end;
}

void UtteranceSegmenter::cutAtQuietestPoint(std::vector<UtteranceEvent>& events) {
    // Search the last second for the window least likely to be speech and cut after it, so that a
    // word is rarely split; speech goes on in a new utterance from exactly there.
    const auto searched = static_cast<std::ptrdiff_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(recent_.size()),
                               settings_.cutSearchSamples / settings_.windowSamples));
    const auto quietest = std::min_element(recent_.end() - searched, recent_.end());
    const auto windowsAfterCut = std::distance(quietest, recent_.end()) - 1;
    const std::int64_t cut = windowEnd(windows_ - 1 - windowsAfterCut);
    events.push_back({UtteranceEvent::Kind::final, start_, cut});
    closedUpTo_ = cut;
    start_ = cut;
    firstVoiced_ = cut;
    lastInterimEnd_ = cut;
    pauseLooked_ = false;
    continued_ = true;
    recent_.erase(recent_.begin(), recent_.end() - windowsAfterCut);
}

std::vector<UtteranceEvent> UtteranceSegmenter::push(float speechProbability) {
    std::vector<UtteranceEvent> events;
    const std::int64_t window = windows_++;
    const std::int64_t end = windowEnd(window);
    if (!open_) {
        if (speechProbability >= settings_.startThreshold) {
            open(window);
        } else {
            return events;
        }
    }
    recent_.push_back(speechProbability);
    if (speechProbability >= settings_.continueThreshold) {
        lastVoicedEnd_ = end;
        pauseLooked_ = false;
    }

    const bool speechEnough =
        continued_ || lastVoicedEnd_ - firstVoiced_ >= settings_.minSpeechSamples;
    if (end - lastVoicedEnd_ >= settings_.endPauseSamples) {
        close(closingEnd(end), events);
    } else if (end - start_ >= settings_.maxUtteranceSamples) {
        cutAtQuietestPoint(events);
    } else if (!pauseLooked_ && end - lastVoicedEnd_ >= settings_.paddingSamples && speechEnough) {
        events.push_back({UtteranceEvent::Kind::pauseLook, start_, closingEnd(end)});
        lastInterimEnd_ = end;
        pauseLooked_ = true;
    } else if (end - lastInterimEnd_ >= settings_.interimEverySamples && speechEnough) {
        events.push_back({UtteranceEvent::Kind::interim, start_, end});
        lastInterimEnd_ = end;
    }
    return events;
}

std::vector<UtteranceEvent> UtteranceSegmenter::finish(std::int64_t totalSamples) {
    std::vector<UtteranceEvent> events;
    if (open_) {
        close(closingEnd(totalSamples), events);
    }
    return events;
}

}  // namespace transcriber
