#include "summary/llama/LlamaThreadPool.h"

#include "ggml-backend.h"
#include "ggml-cpu.h"

namespace transcriber {
namespace {

// The CPU backend is a module loaded at run time, so its pool functions are looked up in it.
void* cpuFunction(const char* name) {
    ggml_backend_reg_t cpu = ggml_backend_reg_by_name("CPU");
    return cpu == nullptr ? nullptr : ggml_backend_reg_get_proc_address(cpu, name);
}

}  // namespace

LlamaThreadPool::LlamaThreadPool(int threads) : threads_(threads) {
    auto* create =
        reinterpret_cast<decltype(ggml_threadpool_new)*>(cpuFunction("ggml_threadpool_new"));
    if (create == nullptr || cpuFunction("ggml_threadpool_free") == nullptr) {
        return;
    }
    // At the normal setting ggml keeps the priority its threads inherit from this one.
    auto params = ggml_threadpool_params_default(threads);
    pool_ = create(&params);
}

LlamaThreadPool::~LlamaThreadPool() {
    if (pool_ != nullptr) {
        reinterpret_cast<decltype(ggml_threadpool_free)*>(cpuFunction("ggml_threadpool_free"))(
            pool_);
    }
}

}  // namespace transcriber
