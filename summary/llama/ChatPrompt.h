#pragma once

#include <string>

struct common_chat_templates;

namespace transcriber {

// One request rendered through the model's chat template: the system message, then the user
// message, then the opening of the assistant's answer (with thinking switched off where the
// template knows how). Kept in three parts so that the user text alone is read without special
// tokens and the shared opening can be evaluated once.
struct ChatPrompt {
    std::string opening;  // everything before the user text; the same for every request
    std::string userText;
    std::string closing;  // everything after it, up to where the answer begins
    // False when the template rendered the user text in a way the parts could not be told
    // apart; then `opening` holds the whole prompt and the other two are empty.
    bool split = true;
};

// Throws std::exception when the template fails to render.
ChatPrompt renderChatPrompt(const common_chat_templates* templates, bool templateAddsBos,
                            const std::string& systemText, const std::string& userText);

}  // namespace transcriber
