#include "summary/llama/LlamaThreadPool.h"

#include "engines/CpuBackend.h"
#include "ggml-cpu.h"

namespace transcriber {

LlamaThreadPool::LlamaThreadPool(int threads)
    : free_(reinterpret_cast<decltype(free_)>(cpuBackendFunction("ggml_threadpool_free"))) {
    auto* create =
        reinterpret_cast<decltype(ggml_threadpool_new)*>(cpuBackendFunction("ggml_threadpool_new"));
    if (create == nullptr || free_ == nullptr) {
        return;
    }
    // At the normal setting ggml keeps the priority its threads inherit from this one.
    auto params = ggml_threadpool_params_default(threads);
    pool_ = create(&params);
}

LlamaThreadPool::~LlamaThreadPool() {
    if (pool_ != nullptr) {
        free_(pool_);
    }
}

}  // namespace transcriber
