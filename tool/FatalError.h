#pragma once

#include <exception>
#include <string>

namespace transcriber {

// The German text that stands for any failure that does not bring its own description, so that
// no foreign or English text reaches the host.
inline constexpr const char* unexpectedFailure = "Es ist ein unerwarteter Fehler aufgetreten.";

// The host-facing description of a failure: what() of a DescribedError, else the fixed text.
std::string describe(const std::exception_ptr& failure);

// Writes the "error" line for the failure and ends the process with status 1 at once, without
// running destructors: transcribers and their workers may still be running.
[[noreturn]] void endWithError(const std::exception_ptr& failure);

// Ends the process with status 1 without a line: the host no longer reads standard output.
[[noreturn]] void endWithoutHost();

}  // namespace transcriber
