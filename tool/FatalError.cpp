#include "tool/FatalError.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/DescribedError.h"
#include "tool/Events.h"
#include "tool/OutputChannel.h"

namespace transcriber {

std::string describe(const std::exception_ptr& failure) {
    if (!failure) {
        return unexpectedFailure;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const DescribedError& error) {
        return error.what();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (...) {
        return unexpectedFailure;
    }
}

void endWithError(const std::exception_ptr& failure) {
    std::string message;
    try {
        message = describe(failure);
    } catch (...) {
        // Not even the description could be copied: the fixed text needs no allocation here.
        endWithMessage(unexpectedFailure);
    }
    endWithMessage(message);
}

void endWithMessage(std::string_view message) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // Another thread is writing the last line and ends the process right after.
        for (;;) {
            ::pause();
        }
    }
    try {
        emitLine(STDOUT_FILENO, errorEvent(message));
    } catch (...) {
        // The line could not even be built (no memory left): the exit status still tells.
    }
    std::_Exit(1);
}

void endWithoutHost() { std::_Exit(1); }

void endTerminateWithError() {
    std::set_terminate([] { endWithError(std::current_exception()); });
}

}  // namespace transcriber
