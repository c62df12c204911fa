#pragma once

namespace transcriber {

// Puts the calling thread at the lowest CPU priority (SCHED_IDLE, nice 19), so that it runs only
// on time no other thread of the machine wants; threads it starts later inherit that. For threads
// that only work ahead. The nice value also puts their time in the kernel's count of niced time,
// which the decode-core rule of every call leaves out. Best effort: where the system refuses, the
// thread keeps its priority.
void runAtIdlePriority();

}  // namespace transcriber
