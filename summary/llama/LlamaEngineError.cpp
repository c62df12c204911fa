#include "summary/llama/LlamaEngineError.h"

namespace transcriber {

LlamaEngineError LlamaEngineError::answerCutOff() {
    return LlamaEngineError(
        "Die Antwort des Sprachmodells wurde an der Längengrenze abgeschnitten.");
}

LlamaEngineError LlamaEngineError::promptTooLong() {
    return LlamaEngineError("Der Text ist zu lang für das Kontextfenster des Sprachmodells.");
}

LlamaEngineError LlamaEngineError::modelNotLoadable() {
    return LlamaEngineError("Das Sprachmodell konnte nicht geladen werden.");
}

LlamaEngineError LlamaEngineError::engineFailure() {
    return LlamaEngineError("Das Sprachmodell konnte keine Antwort erzeugen.");
}

}  // namespace transcriber
