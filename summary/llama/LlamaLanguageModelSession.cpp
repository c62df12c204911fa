#include "summary/llama/LlamaLanguageModelSession.h"

#include <utility>

#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/RequestResolution.h"

namespace transcriber {

LlamaLanguageModelSession::LlamaLanguageModelSession(std::shared_ptr<LlamaEngine> engine,
                                                     std::shared_ptr<LlamaModel> model,
                                                     std::string instructions)
    : engine_(std::move(engine)),
      model_(std::move(model)),
      instructions_(std::move(instructions)) {}

GeneratedContent LlamaLanguageModelSession::respond(const std::string& prompt,
                                                    const GenerationSchema& schema,
                                                    bool includeSchemaInPrompt,
                                                    const GenerationOptions& options) {
    const auto request = resolveRequest(engine_->settings(), instructions_, prompt, schema,
                                        includeSchemaInPrompt, options);
    // An answer made ahead is the answer this request would get: same prompt, sampler and seed.
    auto answer = engine_->answerAhead(request);
    try {
        if (!answer) {
            answer = generate(*model_, engine_->promptCache(), request);
        }
    } catch (const DescribedError&) {
        throw;
    } catch (const std::exception&) {
        // Whatever llama.cpp throws carries English text; the host gets the fixed German one.
        throw LlamaEngineError::engineFailure();
    }
    engine_->record(answer->statistics);
    return answerContent(*answer);
}

}  // namespace transcriber
