#pragma once

#include <atomic>

namespace transcriber {

// Decodes of live recognition under way in this process. The recogniser's decoder threads hold a
// `Running` for as long as a decode runs. Background engine work that disturbs those decodes even
// at the lowest CPU priority waits between its steps while any runs: loading a language model
// faults in and repacks gigabytes of weights, mostly in the kernel, where priority does not
// reach, and slowed decodes that ran alongside to 1.7 times their time. Any thread.
class LiveDecodes {
  public:
    class Running {
      public:
        Running();
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };

    // Returns once no decode runs, or soon after stop is set.
    static void waitWhileAnyRuns(const std::atomic<bool>& stop);

    // Decodes running now.
    static int count();
};

}  // namespace transcriber
