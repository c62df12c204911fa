#pragma once

#include <cstddef>

namespace transcriber {

// Tokens evaluated in one batch; a prompt is cut into batches at every multiple of it from the
// start and from the end of the shared opening on. Small, because working ahead can prepare a
// prompt only up to its last complete batch, and whatever lies beyond is evaluated after the call
// has ended; large enough that the prompt's speed stays that of big batches (on the 2-core
// development machine 64 tokens evaluate at 0.98 times the speed of 256). Evaluated states depend
// on it, so it is part of a stored opening's identity.
inline constexpr std::size_t promptBatchTokens = 64;

}  // namespace transcriber
