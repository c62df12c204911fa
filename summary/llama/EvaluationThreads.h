#pragma once

#include "llama.h"

namespace transcriber {

// The engine threads a summary evaluation takes, decided anew for every batch of the prompt and
// every token of the answer. ggml's workers wait for each other busily at every step of a graph,
// so an evaluation with more threads than there are free cores collapses: a descheduled worker
// holds up the others, which spin away the time it needs (measured: a 116-token answer took
// 415 s beside other programs' load with one thread per core, 21.7 s on a quieter machine). An
// evaluation therefore takes the cores that other processes and our own live decodes leave free,
// at least one and at most the context's own thread count.
//
// Pure rule: usable cores of this process, cores other processes keep busy (MachineLoad's
// OtherLoad), live decodes running now, and the most the context was made for.
int freeEvaluationThreads(int most, int usable, int busyElsewhere, int liveDecodes);

// Evaluates the batch on the threads free now (the machine read at most once a second, shared by
// all evaluations of the process); the context keeps its own thread count between evaluations,
// which names the states the prompt cache stores. Returns llama_decode's status. Called by any
// evaluating thread.
int decodeOnFreeCores(llama_context* context, llama_batch batch);

// Takes the first reading of the machine, so that the first evaluation compares with a reading
// taken a while before it rather than with the load average, which counts our own live decodes
// too. Called when a call's summary engine is made.
void watchLoadForEvaluations();

}  // namespace transcriber
