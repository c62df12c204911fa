#include "summary/llama/LlamaSummaryEngine.h"

#include "models/UserDirectories.h"
#include "summary/llama/EvaluationThreads.h"
#include "summary/llama/LlamaAvailability.h"
#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/RequestResolution.h"

namespace transcriber {

LlamaSummaryEngine::LlamaSummaryEngine(const std::filesystem::path& modelFile,
                                       LlamaSettings settings)
    : call_(std::make_shared<LlamaCallState>(modelFile, settings)),
      workAhead_(settings.workAhead ? std::make_unique<LlamaWorkAhead>(call_) : nullptr) {
    watchLoadForEvaluations();
}

std::optional<SummaryUnavailable> LlamaSummaryEngine::unavailability() {
    return llamaUnavailability(*call_);
}

GeneratedContent LlamaSummaryEngine::respond(const SummaryRequest& summaryRequest) {
    const auto request = resolveRequest(call_->settings(), summaryRequest);
    // An answer made ahead is the answer this request would get: same prompt, sampler and seed.
    auto answer = call_->answerAhead(request);
    try {
        if (!answer) {
            answer = generate(*call_->model(), call_->promptCache(), request);
        }
    } catch (const DescribedError&) {
        throw;
    } catch (const std::exception&) {
        // Whatever llama.cpp throws carries English text; the host gets the fixed German one.
        throw LlamaEngineError::engineFailure();
    }
    call_->record(answer->statistics);
    return answerContent(*answer);
}

void LlamaSummaryEngine::prepare(std::vector<SummaryRequest> expected) {
    if (workAhead_) {
        workAhead_->expect(std::move(expected));
    }
}

std::optional<GeneratedContent> LlamaSummaryEngine::answerMadeAhead(
    const SummaryRequest& request) const {
    // Without working ahead there is nothing to look up, and resolving is skipped.
    if (!workAhead_ || !request.complete) {
        return std::nullopt;
    }
    const auto answer = call_->answerAhead(resolveRequest(call_->settings(), request));
    if (!answer) {
        return std::nullopt;
    }
    return answerContent(*answer);
}

void LlamaSummaryEngine::endPreparation() { call_->endWorkingAhead(); }

std::shared_ptr<SummaryEngine> makeLlamaSummaryEngine(const std::filesystem::path& modelFile,
                                                      bool workAhead) {
    LlamaSettings settings;
    settings.workAhead = workAhead;
    settings.openingDirectory = toolCacheDirectory() / "openings";
    return std::make_shared<LlamaSummaryEngine>(modelFile, settings);
}

}  // namespace transcriber
