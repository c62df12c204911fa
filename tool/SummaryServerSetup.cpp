#include "tool/SummaryServerSetup.h"

#include <string>

#include "base/DescribedError.h"

namespace transcriber {
namespace {

std::string variable(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value == nullptr ? "" : value;
}

}  // namespace

std::optional<SummaryServerSettings> configuredSummaryServer(const SummaryServerChoice& choice,
                                                             const EnvironmentLookup& environment) {
    SummaryServerSettings settings;
    const std::string url = variable(environment, "TRANSCRIBER_SUMMARY_SERVER");
    if (!url.empty()) {
        if (const auto problem = SummaryServerChoice::addressProblem(url)) {
            throw DescribedError("TRANSCRIBER_SUMMARY_SERVER: " + *problem);
        }
        settings.url = url;
        settings.api = variable(environment, "TRANSCRIBER_SUMMARY_SERVER_API") == "openai"
                           ? ServerApi::openAiChat
                           : ServerApi::llamaServer;
        settings.model = variable(environment, "TRANSCRIBER_SUMMARY_SERVER_MODEL");
    } else if (const auto stored = choice.stored()) {
        settings.url = stored->url;
        settings.api = stored->openAi ? ServerApi::openAiChat : ServerApi::llamaServer;
        settings.model = stored->model;
    } else {
        return std::nullopt;
    }
    settings.apiKey = variable(environment, "TRANSCRIBER_SUMMARY_SERVER_KEY");
    if (settings.apiKey.empty()) {
        settings.apiKey = choice.apiKey().value_or("");
    }
    // The key goes into an HTTP header line.
    for (const char c : settings.apiKey) {
        if (static_cast<unsigned char>(c) <= 0x20U || c == 0x7F) {
            throw DescribedError(
                "TRANSCRIBER_SUMMARY_SERVER_KEY darf keine Leer- oder Steuerzeichen enthalten.");
        }
    }
    return settings;
}

}  // namespace transcriber
