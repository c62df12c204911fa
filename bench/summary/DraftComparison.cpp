#include "bench/summary/DraftComparison.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/summary/TenMinuteCall.h"
#include "common.h"
#include "sampling.h"
#include "summary/CallSummarizer.h"
#include "summary/CallSummaryDraft.h"
#include "summary/llama/AnswerDrafter.h"
#include "summary/llama/AnswerSampler.h"
#include "summary/llama/LlamaEngine.h"
#include "summary/llama/LlamaGeneration.h"
#include "summary/llama/SchemaDescription.h"
#include "summary/llama/SchemaGrammar.h"

namespace transcriber {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A summary as a model that copies the call would write it: agreements and tasks are the call's
// own sentences, the concern is partly reworded. It fits the grammar with the default bounds.
constexpr const char* copyingAnswer =
    R"({"concern":"Der Kunde ruft wegen seiner Rechnung Nummer 12 an, da stimmt etwas nicht: )"
    R"(Mir wurden für den Monat 12 zwei Wartungstermine berechnet, aber es kam nur ein )"
    R"(Techniker.","agreements":["Die Gutschrift über 12 Euro sollte in etwa fünf Werktagen auf )"
    R"(Ihrem Konto sein.","Die korrigierte Rechnung schicke ich Ihnen heute noch an Ihre )"
    R"(E-Mail-Adresse.","Wegen der Leitung im Bad lege ich gleich einen neuen Auftrag an."],)"
    R"("todos":["Den zweiten Termin sofort stornieren und eine Gutschrift veranlassen.",)"
    R"("Ich trage Donnerstag um halb fünf ein, der Kollege meldet sich vorher telefonisch."],)"
    R"("callbackNeeded":true,"callbackNote":"Ich rufe Sie morgen Vormittag zurück und )"
    R"(bestätige den Termin."})";

struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};

GenerationRequest request(const LlamaSettings& settings, const std::string& userText, int threads) {
    const auto schema = CallSummaryDraft::generationSchema();
    GenerationRequest request;
    request.systemText =
        std::string(CallSummarizer::instructions) + "\n\n" + schemaDescription(schema);
    request.userText = userText;
    request.grammar = schemaGrammar(schema, settings.longestText, settings.longestList);
    request.maximumResponseTokens = settings.maximumResponseTokens;
    request.temperature = settings.temperature;
    request.topK = settings.topK;
    request.topP = settings.topP;
    request.seed = static_cast<std::uint32_t>(settings.seed);
    request.contextLimit = settings.contextTokens;
    request.threads = threads;
    return request;
}

void compareGenerated(const LlamaModel& model, GenerationRequest base) {
    struct Variant {
        const char* name;
        bool forcedText;
        bool promptLookup;
    };
    const Variant variants[] = {{"plain", false, false},
                                {"forced text", true, false},
                                {"prompt lookup", false, true},
                                {"both", true, true}};
    std::printf("generated answers (same request, same sampler):\n");
    std::string plainText;
    double plainRate = 0;
    PromptCache cache(LlamaSettings{}.promptCacheBytes);
    for (const auto& variant : variants) {
        auto request = base;
        request.drafts.forcedText = variant.forcedText;
        request.drafts.promptLookup = variant.promptLookup;
        const auto answer = generate(model, cache, request);
        const auto& s = answer.statistics;
        const double rate = static_cast<double>(s.generatedTokens) / s.generationSeconds;
        if (plainText.empty()) {
            plainText = answer.text;
            plainRate = rate;
        }
        std::printf(
            "  %-13s prompt %zu tokens %.2f tokens/s evaluated; answer %zu tokens in %zu "
            "evaluations, %.2f tokens/s (%.2fx plain); drafted %zu, accepted %zu (%.0f %%); "
            "%s\n",
            variant.name, s.promptTokens,
            static_cast<double>(s.promptTokens - s.reusedTokens) / s.promptSeconds,
            s.generatedTokens, s.answerBatches + 1, rate, rate / plainRate, s.draftedTokens,
            s.acceptedTokens,
            s.draftedTokens > 0 ? 100.0 * static_cast<double>(s.acceptedTokens) /
                                      static_cast<double>(s.draftedTokens)
                                : 0.0,
            answer.text == plainText ? "same answer as plain" : "ANSWER DIFFERS");
    }
}

// Replays `answer` after the evaluated prompt: every step samples (as the answer loop would) but
// keeps the known token. With drafts, the known tokens decide acceptance.
void replay(const LlamaModel& model, llama_context* context, const GenerationRequest& base,
            const std::vector<llama_token>& prompt, const std::vector<llama_token>& answer,
            bool drafting) {
    llama_memory_seq_rm(llama_get_memory(context), 0, static_cast<int>(prompt.size()) - 1, -1);
    const auto sampler = makeAnswerSampler(model, base);
    DraftSettings draftSettings;
    draftSettings.forcedText = drafting;
    draftSettings.promptLookup = drafting;
    AnswerDrafter drafter(model.vocab(), base.grammar, prompt, draftSettings);
    llama_batch batch = llama_batch_init(draftSettings.longestDraft + 1, 0, 1);
    const auto start = Clock::now();
    std::size_t done = 0;  // answer tokens produced
    std::size_t evaluations = 0;
    std::size_t drafted = 0;
    std::size_t accepted = 0;
    llama_token latest = prompt.back();
    while (done < answer.size()) {
        const int position = static_cast<int>(prompt.size() + done) - 1;
        const auto draft = drafter.draft(std::min<std::size_t>(
            static_cast<std::size_t>(draftSettings.longestDraft), answer.size() - done));
        common_batch_clear(batch);
        common_batch_add(batch, latest, position, {0}, true);
        for (std::size_t i = 0; i < draft.size(); ++i) {
            common_batch_add(batch, draft[i], position + 1 + static_cast<int>(i), {0}, true);
        }
        llama_decode(context, batch);
        ++evaluations;
        drafted += draft.size();
        for (std::size_t i = 0; i <= draft.size() && done < answer.size(); ++i) {
            common_sampler_sample(sampler.get(), context, static_cast<int>(i));
            common_sampler_accept(sampler.get(), answer[done], true);
            drafter.accept(answer[done]);
            latest = answer[done++];
            if (i == draft.size() || draft[i] != latest) {
                break;
            }
            ++accepted;
        }
        llama_memory_seq_rm(llama_get_memory(context), 0,
                            static_cast<int>(prompt.size() + done) - 1, -1);
    }
    const double seconds = secondsSince(start);
    llama_batch_free(batch);
    std::printf(
        "  %-13s %zu tokens in %zu evaluations, %.2f tokens/s; drafted %zu, accepted %zu "
        "(%.0f %%)\n",
        drafting ? "drafted" : "plain", answer.size(), evaluations,
        static_cast<double>(answer.size()) / seconds, drafted, accepted,
        drafted > 0 ? 100.0 * static_cast<double>(accepted) / static_cast<double>(drafted) : 0.0);
}

// What one evaluation costs with as many tokens as a draft of 0 to 8 tokens adds to the latest
// one, right after the prompt: drafting pays only where the tokens kept per evaluation outweigh
// the cost of the larger batch. Each size is timed in turn, five rounds, so that all meet the
// same load.
void timeBatches(llama_context* context, const std::vector<llama_token>& prompt) {
    constexpr int sizes[] = {1, 2, 3, 4, 5, 9};
    constexpr int rounds = 5;
    double seconds[std::size(sizes)] = {};
    const int position = static_cast<int>(prompt.size()) - 1;
    llama_batch batch = llama_batch_init(sizes[std::size(sizes) - 1], 0, 1);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < std::size(sizes); ++k) {
            llama_memory_seq_rm(llama_get_memory(context), 0, position, -1);
            common_batch_clear(batch);
            for (int i = 0; i < sizes[k]; ++i) {
                common_batch_add(batch, prompt[static_cast<std::size_t>(position - i)],
                                 position + i, {0}, true);
            }
            const auto start = Clock::now();
            llama_decode(context, batch);
            seconds[k] += secondsSince(start);
        }
    }
    llama_batch_free(batch);
    std::printf("one evaluation after the prompt, mean of %d rounds:\n", rounds);
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
        std::printf("  %d token%s %.0f ms, %.2fx one token\n", sizes[k], sizes[k] > 1 ? "s" : "",
                    1000 * seconds[k] / rounds, seconds[k] / seconds[0]);
    }
}

void compareReplayed(const LlamaModel& model, GenerationRequest base) {
    const LlamaSettings defaults;
    base.grammar = schemaGrammar(CallSummaryDraft::generationSchema(), defaults.longestText,
                                 defaults.longestList);
    const auto prompt = model.promptTokens(base.systemText, base.userText).tokens;
    const auto answer = common_tokenize(model.vocab(), copyingAnswer, false, false);
    auto params = llama_context_default_params();
    params.n_ctx = static_cast<std::uint32_t>(prompt.size() + answer.size() + 16);
    params.n_batch = 2048;
    params.n_ubatch = 512;
    params.n_threads = base.threads;
    params.n_threads_batch = base.threads;
    params.no_perf = true;
    const std::unique_ptr<llama_context, ContextDeleter> context(
        llama_init_from_model(model.model(), params));
    auto evaluated = prompt;
    evaluated.pop_back();
    for (std::size_t start = 0; start < evaluated.size(); start += 2048) {
        const auto count = std::min<std::size_t>(2048, evaluated.size() - start);
        llama_decode(context.get(), llama_batch_get_one(evaluated.data() + start,
                                                        static_cast<std::int32_t>(count)));
    }
    std::printf("replayed answer that copies the call (%zu tokens):\n", answer.size());
    replay(model, context.get(), base, prompt, answer, false);
    replay(model, context.get(), base, prompt, answer, true);
    timeBatches(context.get(), prompt);
}

}  // namespace

void compareDrafts(const std::filesystem::path& modelFile, const LlamaSettings& settings,
                   int threads, int phrases) {
    silenceLlamaLogs();
    llama_backend_init();
    const LlamaModel model(modelFile);
    auto segments = tenMinuteCall();
    segments.resize(std::min<std::size_t>(segments.size(), static_cast<std::size_t>(phrases)));
    const auto base = request(
        settings, "Fasse dieses Telefonat zusammen:\n\n" + TranscriptSegment::plainText(segments),
        threads);
    compareGenerated(model, base);
    compareReplayed(model, base);
}

}  // namespace transcriber
