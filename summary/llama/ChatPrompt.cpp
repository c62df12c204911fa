#include "summary/llama/ChatPrompt.h"

#include <algorithm>

#include "chat.h"

namespace transcriber {

namespace {

std::string render(const common_chat_templates* templates, bool templateAddsBos,
                   const std::string& systemText, const std::string& userText) {
    common_chat_templates_inputs inputs;
    common_chat_msg system;
    system.role = "system";
    system.content = systemText;
    common_chat_msg user;
    user.role = "user";
    user.content = userText;
    inputs.messages = {system, user};
    inputs.add_generation_prompt = true;
    inputs.use_jinja = true;
    inputs.enable_thinking = false;
    // The tokenizer adds the begin-of-text token itself; the template must not write it twice.
    inputs.add_bos = templateAddsBos;
    return common_chat_templates_apply(templates, inputs).prompt;
}

std::size_t commonPrefix(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(ia - a.begin());
}

std::size_t commonSuffix(const std::string& a, const std::string& b) {
    const auto [ia, ib] = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    return static_cast<std::size_t>(ia - a.rbegin());
}

}  // namespace

ChatPrompt renderChatPrompt(const common_chat_templates* templates, bool templateAddsBos,
                            const std::string& systemText, const std::string& userText) {
    // Two renders that differ only in the user text locate where the template puts it.
    const auto first = render(templates, templateAddsBos, systemText, "A");
    const auto second = render(templates, templateAddsBos, systemText, "B");
    const auto openingSize = commonPrefix(first, second);
    const auto closingSize = std::min(commonSuffix(first, second), first.size() - openingSize);
    const auto whole = render(templates, templateAddsBos, systemText, userText);
    const std::string opening = first.substr(0, openingSize);
    const std::string closing = first.substr(first.size() - closingSize);
    if (whole.size() < openingSize + closingSize || !whole.starts_with(opening) ||
        !whole.ends_with(closing)) {
        return ChatPrompt{whole, "", "", false};
    }
    return ChatPrompt{opening, whole.substr(openingSize, whole.size() - openingSize - closingSize),
                      closing, true};
}

}  // namespace transcriber
