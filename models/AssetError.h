#pragma once

#include <string>

#include "base/DescribedError.h"

namespace transcriber {

// Failure of an asset operation. what() is a fixed German description, safe for the host;
// detail() is a German explanation for a person at a terminal (file name, HTTP status),
// never curl's English text or a URL.
class AssetError : public DescribedError {
  public:
    enum class Kind {
        unknownSet,        // "Dieses Modell ist nicht bekannt."
        notInstalled,      // "Das Modell ist nicht installiert."
        downloadFailed,    // "Das Modell konnte nicht heruntergeladen werden."
        checksumMismatch,  // "Die heruntergeladene Modelldatei ist beschädigt."
        storageFailed,     // "Das Modell konnte nicht gespeichert werden."
        busy,              // "Das Modell wird gerade installiert."
        unsafeDirectory,   // "Das Modellverzeichnis gehört einem anderen Benutzer oder ist für
                           //  andere beschreibbar."
    };

    AssetError(Kind kind, std::string detail);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    static const char* description(Kind kind);

  private:
    Kind kind_;
    std::string detail_;
};

}  // namespace transcriber
