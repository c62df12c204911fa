#include "speech/whisper/WhisperEngineError.h"

#include <string>

namespace transcriber {

WhisperEngineError::WhisperEngineError(Kind kind)
    : DescribedError(std::string(description(kind))), kind_(kind) {}

std::string_view WhisperEngineError::description(Kind kind) {
    switch (kind) {
        case Kind::modelMissing:
            return "Das Sprachmodell ist nicht installiert.";
        case Kind::modelUnreadable:
            return "Das Sprachmodell konnte nicht geladen werden.";
        case Kind::recognitionFailed:
            return "Die Spracherkennung ist fehlgeschlagen.";
        case Kind::voiceDetectionFailed:
            return "Die Erkennung von Sprechpausen ist fehlgeschlagen.";
        case Kind::outOfMemory:
            return "Für die Spracherkennung reicht der Arbeitsspeicher nicht aus.";
        case Kind::processorUnsupported:
            return "Die Spracherkennung läuft auf diesem Prozessor nicht.";
    }
    return "Die Spracherkennung ist fehlgeschlagen.";
}

}  // namespace transcriber
