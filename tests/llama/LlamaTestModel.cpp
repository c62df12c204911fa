/*
 * Builds a model file in a new temporary folder and deletes the folder with the object. The
 * constructor makes the folder first, then fills a recipe and has writeLlamaModel write it.
 */
#include "tests/llama/LlamaTestModel.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace transcriber {

namespace {

std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "llama-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
}

std::string fileText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    if (!stream) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return text.str();
}

}  // namespace

LlamaTestModel::LlamaTestModel(LlamaModelShape shape, std::vector<std::string> languages,
                               LlamaWeightType type)
    : folder_(makeFolder()), file_(folder_ / "model.gguf") {
    LlamaModelRecipe recipe;
    recipe.shape = shape;
    recipe.type = type;
    recipe.vocabulary = TRANSCRIBER_LLAMA_VOCABULARY;
    recipe.chatTemplate = fileText(TRANSCRIBER_QWEN3_TEMPLATE);
    recipe.languages = std::move(languages);
    if (!writeLlamaModel(recipe, file_)) {
        // The destructor doesn't run when a constructor throws, so the folder has to be removed
        // here.
        std::filesystem::remove_all(folder_);
        throw std::runtime_error("cannot write the test model");
    }
}

LlamaTestModel::~LlamaTestModel() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would terminate the process.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace transcriber
