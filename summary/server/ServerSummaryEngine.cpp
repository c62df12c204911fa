#include "summary/server/ServerSummaryEngine.h"

#include "summary/llama/RequestResolution.h"
#include "summary/llama/SchemaGrammar.h"
#include "summary/server/AnswerSchemaCheck.h"
#include "summary/server/AnswerStream.h"
#include "summary/server/ServerAnswers.h"
#include "summary/server/ServerWorkAhead.h"
#include "summary/server/SummaryServerError.h"

namespace transcriber {
namespace {

// Larger than any answer the bounds allow, and than a model's chat template.
constexpr std::size_t longestAnswerBody = std::size_t{16} << 20U;

std::string withoutTrailingSlash(std::string url) {
    while (url.ends_with('/')) {
        url.pop_back();
    }
    return url;
}

ServerTimeouts allBoundedBy(std::chrono::milliseconds bound) {
    ServerTimeouts timeouts;
    timeouts.connect = timeouts.firstByte = timeouts.stall = timeouts.whole = bound;
    return timeouts;
}

std::string textAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw SummaryServerError::invalidAnswer();
    }
    return found->get<std::string>();
}

// The known beginning of a user text that may still grow, up to and with its last line break. A
// token can span the end of the known text (".\n" is one token in many vocabularies, "." another),
// so the longer text's tokens need not begin with the known text's. A line break before the next
// line's first letter ends a token in the vocabularies that split text into words before merging
// (GPT-2, Llama 3, Qwen): up to there the tokens stay. Every line of a prompt begins with a letter
// (a speaker's name, a section's heading).
std::string settledLines(const std::string& text) {
    const auto lastBreak = text.rfind('\n');
    return lastBreak == std::string::npos ? std::string() : text.substr(0, lastBreak + 1);
}

}  // namespace

ServerSummaryEngine::ServerSummaryEngine(SummaryServerSettings server, LlamaSettings sampling)
    : server_{withoutTrailingSlash(std::move(server.url)), server.api, std::move(server.model),
              std::move(server.apiKey), server.timeouts},
      sampling_(std::move(sampling)) {
    if (server_.api == ServerApi::llamaServer && sampling_.workAhead) {
        PromptWarming warming{
            [this](const SummaryRequest& request) { return promptTokens(request); },
            [this](const std::vector<std::int32_t>& tokens, const std::atomic<bool>& abandon) {
                warmPrompt(tokens, abandon);
            }};
        workAhead_ = std::make_unique<ServerWorkAhead>(std::move(warming),
                                                       sampling_.workAheadAtIdlePriority);
    }
}

ServerSummaryEngine::~ServerSummaryEngine() = default;

std::optional<SummaryUnavailable> ServerSummaryEngine::checkedUnavailability() {
    const std::string path = server_.api == ServerApi::llamaServer ? "/health" : "/v1/models";
    try {
        fetchJson(path, "", allBoundedBy(server_.timeouts.health));
        return std::nullopt;
    } catch (const std::exception&) {
        return SummaryUnavailable::modelNotReady;
    }
}

GeneratedContent ServerSummaryEngine::respond(const SummaryRequest& summary) {
    const GenerationRequest request = resolveRequest(sampling_, summary);
    const std::string text = server_.api == ServerApi::llamaServer
                                 ? completeWithLlamaServer(request)
                                 : completeWithChat(request, summary);
    std::optional<GeneratedContent> answer;
    try {
        answer = GeneratedContent::parse(text);
    } catch (const GenerationError&) {
        throw SummaryServerError::outsideSchema();
    }
    checkAnswerSchema(*answer, summary.schema);
    return *answer;
}

void ServerSummaryEngine::prepare(std::vector<SummaryRequest> expected) {
    if (workAhead_) {
        workAhead_->expect(std::move(expected));
    }
}

void ServerSummaryEngine::endPreparation() {
    if (workAhead_) {
        workAhead_->stop();
    }
}

nlohmann::json ServerSummaryEngine::fetchJson(const std::string& path, const std::string& body,
                                              const ServerTimeouts& timeouts,
                                              const std::atomic<bool>* abandon) const {
    std::optional<nlohmann::json> result;
    AnswerStream stream([&result](const nlohmann::json& event) {
        if (result) {
            throw SummaryServerError::invalidAnswer();
        }
        result = event;
    });
    exchangeWithServer(ServerCall{server_.url + path, body, server_.apiKey, abandon}, timeouts,
                       longestAnswerBody,
                       [&stream](const ServerAnswerHead& head, std::string_view piece) {
                           stream.feed(head, piece);
                       });
    stream.finish();
    if (!result) {
        throw SummaryServerError::invalidAnswer();
    }
    return *result;
}

std::vector<std::int32_t> ServerSummaryEngine::tokenize(const std::string& text, bool addSpecial,
                                                        bool parseSpecial) const {
    const nlohmann::json body{
        {"content", text}, {"add_special", addSpecial}, {"parse_special", parseSpecial}};
    const auto answer = fetchJson("/tokenize", body.dump(), server_.timeouts);
    const auto tokens = answer.find("tokens");
    if (tokens == answer.end() || !tokens->is_array()) {
        throw SummaryServerError::invalidAnswer();
    }
    std::vector<std::int32_t> result;
    for (const auto& token : *tokens) {
        if (!token.is_number_integer()) {
            throw SummaryServerError::invalidAnswer();
        }
        result.push_back(token.get<std::int32_t>());
    }
    return result;
}

std::shared_ptr<const ServerChatTemplate> ServerSummaryEngine::chatTemplate() {
    const std::lock_guard lock(templateMutex_);
    if (!template_) {
        const auto props = fetchJson("/props", "", server_.timeouts);
        // Whether the tokenizer adds a begin-of-text token: then the template must not.
        const bool addsBos = !tokenize("", true, false).empty();
        template_ = std::make_shared<const ServerChatTemplate>(textAt(props, "chat_template"),
                                                               textAt(props, "bos_token"),
                                                               textAt(props, "eos_token"), addsBos);
    }
    return template_;
}

std::vector<std::int32_t> ServerSummaryEngine::promptTokens(const SummaryRequest& request) {
    return promptTokens(resolveRequest(sampling_, request), request.complete);
}

std::vector<std::int32_t> ServerSummaryEngine::promptTokens(const GenerationRequest& request,
                                                            bool complete) {
    // As the local engine tokenizes: special tokens only where the template wrote them, never in
    // the user's text, so that a transcript cannot act as one.
    const ChatPrompt prompt = chatTemplate()->render(request.systemText, request.userText);
    auto tokens = tokenize(prompt.opening, true, true);
    if (!prompt.split) {
        return tokens;
    }
    const std::string userText = complete ? prompt.userText : settledLines(prompt.userText);
    if (!userText.empty()) {
        const auto user = tokenize(userText, false, false);
        tokens.insert(tokens.end(), user.begin(), user.end());
    }
    if (complete) {
        const auto closing = tokenize(prompt.closing, false, true);
        tokens.insert(tokens.end(), closing.begin(), closing.end());
    }
    return tokens;
}

std::string ServerSummaryEngine::completeWithLlamaServer(const GenerationRequest& request) {
    const nlohmann::json body{
        {"prompt", promptTokens(request, true)},
        {"n_predict", request.maximumResponseTokens},
        {"temperature", request.temperature},
        {"top_k", request.topK},
        {"top_p", request.topP},
        {"min_p", 0.0},
        {"seed", request.seed},
        {"grammar", request.grammar},
        {"cache_prompt", true},
        {"stream", true},
    };
    CompletionAnswer answer;
    AnswerStream stream([&answer](const nlohmann::json& event) { answer.add(event); });
    exchangeWithServer(ServerCall{server_.url + "/completion", body.dump(), server_.apiKey},
                       server_.timeouts, longestAnswerBody,
                       [&stream](const ServerAnswerHead& head, std::string_view piece) {
                           stream.feed(head, piece);
                       });
    stream.finish();
    if (const auto reused = answer.reusedPromptTokens()) {
        lastReusedPromptTokens_ = static_cast<long long>(*reused);
    }
    return answer.text();
}

std::string ServerSummaryEngine::completeWithChat(const GenerationRequest& request,
                                                  const SummaryRequest& summary) {
    nlohmann::ordered_json body{
        {"messages",
         {{{"role", "system"}, {"content", request.systemText}},
          {{"role", "user"}, {"content", request.userText}}}},
        {"max_tokens", request.maximumResponseTokens},
        {"temperature", request.temperature},
        {"top_p", request.topP},
        // No top_k: it is not part of the interface, and strict servers refuse what is not.
        {"seed", request.seed},
        {"response_format",
         {{"type", "json_schema"},
          {"json_schema",
           {{"name", summary.schema.type},
            {"strict", true},
            {"schema",
             boundedJsonSchema(summary.schema, sampling_.longestText, sampling_.longestList)}}}}},
        {"stream", true},
    };
    if (!server_.model.empty()) {
        body["model"] = server_.model;
    }
    ChatAnswer answer;
    AnswerStream stream([&answer](const nlohmann::json& event) { answer.add(event); });
    exchangeWithServer(
        ServerCall{server_.url + "/v1/chat/completions", body.dump(), server_.apiKey},
        server_.timeouts, longestAnswerBody,
        [&stream](const ServerAnswerHead& head, std::string_view piece) {
            stream.feed(head, piece);
        });
    stream.finish();
    return answer.text();
}

void ServerSummaryEngine::warmPrompt(const std::vector<std::int32_t>& tokens,
                                     const std::atomic<bool>& abandon) {
    const nlohmann::json body{
        {"prompt", tokens}, {"n_predict", 0}, {"cache_prompt", true}, {"stream", false}};
    CompletionAnswer answer;
    answer.add(fetchJson("/completion", body.dump(), server_.timeouts, &abandon));
    if (const auto reused = answer.reusedPromptTokens()) {
        lastReusedPromptTokens_ = static_cast<long long>(*reused);
    }
}

std::optional<std::size_t> ServerSummaryEngine::lastReusedPromptTokens() const {
    const long long reused = lastReusedPromptTokens_;
    if (reused < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(reused);
}

std::shared_ptr<SummaryEngine> makeServerSummaryEngine(SummaryServerSettings server,
                                                       bool workAhead) {
    LlamaSettings sampling;
    sampling.workAhead = workAhead;
    return std::make_shared<ServerSummaryEngine>(std::move(server), sampling);
}

}  // namespace transcriber
