#include "summary/server/ServerChatTemplate.h"

#include "chat.h"
#include "summary/server/SummaryServerError.h"

namespace transcriber {

ServerChatTemplate::ServerChatTemplate(const std::string& source, const std::string& bos,
                                       const std::string& eos, bool tokenizerAddsBos)
    : tokenizerAddsBos_(tokenizerAddsBos) {
    if (source.empty()) {
        throw SummaryServerError::invalidAnswer();
    }
    try {
        templates_ = std::shared_ptr<const common_chat_templates>(
            common_chat_templates_init(nullptr, source, bos, eos).release(),
            [](const common_chat_templates* templates) {
                common_chat_templates_free(const_cast<common_chat_templates*>(templates));
            });
    } catch (const std::exception&) {
        throw SummaryServerError::invalidAnswer();
    }
}

ChatPrompt ServerChatTemplate::render(const std::string& systemText,
                                      const std::string& userText) const {
    try {
        return renderChatPrompt(templates_.get(), tokenizerAddsBos_, systemText, userText);
    } catch (const std::exception&) {
        throw SummaryServerError::invalidAnswer();
    }
}

}  // namespace transcriber
