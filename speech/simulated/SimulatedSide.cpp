#include "speech/simulated/SimulatedSide.h"

#include <utility>

#include "base/DescribedError.h"

namespace transcriber {

void SimulatedSide::open(RecognitionStream::ResultHandler handler) {
    std::lock_guard lock(deliveryMutex_);
    handler_ = std::move(handler);
}

void SimulatedSide::close() {
    std::lock_guard lock(deliveryMutex_);
    handler_ = nullptr;
}

void SimulatedSide::deliver(const SpeechResult& result) {
    std::lock_guard lock(deliveryMutex_);
    if (handler_ && !failure_) {
        handler_(result);
    }
}

void SimulatedSide::fail(const std::string& description) {
    std::lock_guard lock(deliveryMutex_);
    if (!failure_) {
        failure_ = std::make_exception_ptr(DescribedError(description));
    }
}

std::exception_ptr SimulatedSide::failure() {
    std::lock_guard lock(deliveryMutex_);
    return failure_;
}

}  // namespace transcriber
