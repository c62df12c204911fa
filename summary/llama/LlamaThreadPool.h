#pragma once

#include "ggml.h"

namespace transcriber {

// Engine threads that stay for many evaluations instead of being started anew for each one. The
// calling thread starts them, so they run at its priority: working ahead keeps all its time on
// threads at the lowest priority that live as long as it does. The call's decode-core rule
// (MachineLoad) reads the time of its niced threads to tell it apart from the decodes' own; a
// thread started for one evaluation would have ended, its time lost, before the rule looks.
// Where the CPU backend offers no pool, get() is null and evaluations start their own threads.
class LlamaThreadPool {
  public:
    explicit LlamaThreadPool(int threads);
    ~LlamaThreadPool();
    LlamaThreadPool(const LlamaThreadPool&) = delete;
    LlamaThreadPool& operator=(const LlamaThreadPool&) = delete;

    ggml_threadpool_t get() const { return pool_; }

  private:
    void (*free_)(ggml_threadpool_t) = nullptr;
    ggml_threadpool_t pool_ = nullptr;
};

}  // namespace transcriber
