#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engines/llama-model/LlamaModelWriter.h"

namespace transcriber {

// A random-weight Qwen3 model in a temporary folder, written at test time with the Qwen2/3
// tokenizer and Qwen3's own chat template; removed with the object.
class LlamaTestModel {
  public:
    explicit LlamaTestModel(LlamaModelShape shape = *llamaModelShape("test"),
                            std::vector<std::string> languages = {},
                            LlamaWeightType type = LlamaWeightType::f16);
    ~LlamaTestModel();
    LlamaTestModel(const LlamaTestModel&) = delete;
    LlamaTestModel& operator=(const LlamaTestModel&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

}  // namespace transcriber
