#include <gtest/gtest.h>

#include <vector>

#include "summary/llama/EvaluationThreads.h"
#include "summary/llama/LlamaCallState.h"
#include "summary/llama/LlamaContext.h"
#include "summary/llama/LlamaModel.h"
#include "summary/llama/LlamaStart.h"
#include "tests/llama/LlamaTestModel.h"

namespace transcriber {
namespace {

// An evaluation takes what other processes and our own live decodes leave of the usable cores,
// never more than its context was made for and never none: with one thread there is no barrier
// to spin at, so going on slowly beats waiting for a core.
TEST(EvaluationThreadsTest, TakesTheFreeCoresAtLeastOneAtMostTheContexts) {
    struct Case {
        const char* name;
        int most, usable, busyElsewhere, liveDecodes, expected;
    };
    for (const auto& c : std::vector<Case>{{"an idle machine", 2, 2, 0, 0, 2},
                                           {"one other busy process", 2, 2, 1, 0, 1},
                                           {"two other busy processes", 2, 2, 2, 0, 1},
                                           {"more load than cores", 4, 2, 5, 0, 1},
                                           {"a live decode of ours", 4, 4, 1, 1, 2},
                                           {"the context's count caps it", 2, 8, 1, 0, 2},
                                           {"a host narrowed the cores", 8, 3, 0, 0, 3},
                                           {"a context of one thread", 1, 8, 0, 0, 1}}) {
        EXPECT_EQ(freeEvaluationThreads(c.most, c.usable, c.busyElsewhere, c.liveDecodes),
                  c.expected)
            << c.name;
    }
}

// The prompt cache names the states it stores by the context's thread count, so an evaluation on
// fewer threads must leave that count as it was.
TEST(EvaluationThreadsTest, AnEvaluationLeavesTheContextsThreadCount) {
    ASSERT_TRUE(startLlamaCpp());
    const LlamaTestModel file;
    const LlamaModel model(file.file(), nullptr);
    const auto context = makeContext(model, 64, 3, nullptr);
    llama_token token = 1;
    ASSERT_EQ(decodeOnFreeCores(context.get(), llama_batch_get_one(&token, 1)), 0);
    EXPECT_EQ(llama_n_threads_batch(context.get()), 3);
    EXPECT_EQ(llama_n_threads(context.get()), 3);
}

}  // namespace
}  // namespace transcriber
