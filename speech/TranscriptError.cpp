#include "speech/TranscriptError.h"

#include <string>

namespace transcriber {

TranscriptError::TranscriptError(Value value)
    : DescribedError(std::string(errorDescription(value))), value_(value) {}

std::string_view TranscriptError::errorDescription(Value value) {
    switch (value) {
        case unsupportedLocale:
            return "Die Spracherkennung unterstützt Deutsch auf diesem Gerät nicht.";
        case noAudioFormat:
            return "Die Spracherkennung konnte nicht gestartet werden.";
        case notRunning:
            return "Für dieses Gespräch läuft keine Mitschrift.";
        case alreadyRunning:
            return "Die Mitschrift läuft bereits.";
        case audioDeviceInactive:
            return "Die Mitschrift ist nach dem nächsten Start der App verfügbar.";
    }
    return "Die Spracherkennung konnte nicht gestartet werden.";
}

}  // namespace transcriber
