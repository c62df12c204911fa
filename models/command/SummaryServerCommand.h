#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "models/SummaryServerChoice.h"

namespace transcriber {

// `transcriber-models summary-server [<url> [--openai] [--model <name>] | local]`: shows, sets or
// forgets the summary server. `arguments` are those after "summary-server". Returns the exit
// status (0 ok, 1 failure, 2 wrong usage; the caller prints the usage then).
int runSummaryServerCommand(const std::vector<std::string>& arguments,
                            const SummaryServerChoice& choice, std::ostream& output,
                            std::ostream& errors);

}  // namespace transcriber
