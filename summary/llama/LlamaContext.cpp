#include "summary/llama/LlamaContext.h"

#include <algorithm>
#include <cstdint>

#include "summary/llama/LlamaEngineError.h"
#include "summary/llama/PromptBatch.h"

namespace transcriber {

ContextPointer makeContext(const LlamaModel& model, int contextTokens, int threads,
                           ggml_threadpool_t pool) {
    // Prompts are evaluated batch by batch at the cache's resume points, never more at once.
    const auto batch =
        static_cast<std::uint32_t>(std::min<std::size_t>(contextTokens, promptBatchTokens));
    auto params = llama_context_default_params();
    params.n_ctx = static_cast<std::uint32_t>(contextTokens);
    params.n_batch = batch;
    params.n_ubatch = batch;
    params.n_seq_max = 1;
    params.n_threads = threads;
    params.n_threads_batch = threads;
    params.no_perf = true;
    ContextPointer context(llama_init_from_model(model.model(), params));
    if (!context) {
        throw LlamaEngineError::engineFailure();
    }
    if (pool != nullptr) {
        llama_attach_threadpool(context.get(), pool, pool);
    }
    return context;
}

}  // namespace transcriber
