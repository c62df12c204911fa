#pragma once

#include <string_view>

namespace transcriber {

// The recording notice the host plays to the other party at the start of the call. Here it only
// supplies the words of the notice to the echo filter; the audio is the host's.
struct TranscriptNotice {
    static constexpr std::string_view text =
        "Hinweis: Ihr Gesprächspartner lässt dieses Gespräch automatisch mitschreiben, um eine "
        "Gesprächsnotiz zu erstellen. Wenn Sie damit nicht einverstanden sind, sagen Sie es bitte "
        "jetzt.";
};

}  // namespace transcriber
