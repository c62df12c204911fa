#pragma once

#include <concepts>
#include <string>

#include "summary/platform/GeneratedContent.h"
#include "summary/platform/GenerationOptions.h"
#include "summary/platform/GenerationSchema.h"

namespace transcriber {

// A type the model can generate: it names its schema, renders itself as generated content and is
// built from generated content (throwing GenerationError when the content does not fit).
template <class T>
concept Generable = std::constructible_from<T, const GeneratedContent&> &&
    requires(const T& value) {
    { T::generationSchema() } -> std::same_as<GenerationSchema>;
    { value.generatedContent() } -> std::same_as<GeneratedContent>;
};

// The complete answer to one request.
template <Generable Content>
struct Response {
    Content content;
};

// One conversation with the model, made with fixed instructions. The summarizer makes a fresh
// session for every request and releases it afterwards, so nothing carries over between requests.
// Calls block until the complete answer is there. Failures are exceptions deriving from
// DescribedError with a German description.
class LanguageModelSession {
  public:
    virtual ~LanguageModelSession() = default;

    // Asks for content of the given schema. With includeSchemaInPrompt the model is also told
    // the schema in words (names, types, descriptions), besides generation being held to it.
    virtual GeneratedContent respond(const std::string& prompt, const GenerationSchema& schema,
                                     bool includeSchemaInPrompt,
                                     const GenerationOptions& options) = 0;

    // Typed form: asks for Content's schema and builds Content from the answer; a build failure
    // propagates like any other failure of the request.
    template <Generable Content>
    Response<Content> respond(const std::string& prompt, bool includeSchemaInPrompt,
                              const GenerationOptions& options) {
        return Response<Content>{
            Content(respond(prompt, Content::generationSchema(), includeSchemaInPrompt, options))};
    }
};

}  // namespace transcriber
