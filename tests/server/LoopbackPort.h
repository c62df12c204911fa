#pragma once

namespace transcriber {

// A port on 127.0.0.1 that the kernel just gave out and took back: nothing listens on it, and a
// server started right after can bind it.
int unusedLoopbackPort();

}  // namespace transcriber
