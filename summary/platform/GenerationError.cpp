#include "summary/platform/GenerationError.h"

namespace transcriber {

GenerationError GenerationError::missingProperty(const std::string& name) {
    return GenerationError("Die Antwort des Sprachmodells enthält das Feld „" + name + "“ nicht.");
}

GenerationError GenerationError::wrongPropertyType(const std::string& name) {
    return GenerationError("Das Feld „" + name +
                           "“ in der Antwort des Sprachmodells hat einen falschen Typ.");
}

GenerationError GenerationError::notAnObject() {
    return GenerationError("Die Antwort des Sprachmodells ist kein gültiges JSON-Objekt.");
}

}  // namespace transcriber
