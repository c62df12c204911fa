#include <gtest/gtest.h>

#include "summary/llama/LocaleSupport.h"

namespace transcriber {
namespace {

ModelFileInfo model(std::string architecture, std::vector<std::string> languages) {
    ModelFileInfo info;
    info.architecture = std::move(architecture);
    info.languages = std::move(languages);
    return info;
}

TEST(LocaleSupportTest, ModelLanguagesDecideAndOtherwiseTheFamilyTableDoesForGerman) {
    const struct {
        ModelFileInfo model;
        const char* locale;
        bool supported;
    } cases[] = {
        {model("qwen3", {}), "de_DE", true},
        {model("qwen3", {}), "de-AT", true},
        {model("gpt2", {}), "de_DE", false},
        {model("qwen3", {}), "fr_FR", false},
        {model("gpt2", {"en", "de"}), "de_DE", true},
        {model("gpt2", {"German"}), "de_DE", true},
        {model("qwen3", {"en", "zh"}), "de_DE", false},
        {model("qwen3", {"FR"}), "fr_FR", true},
        {model("qwen3", {}), "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(modelSupportsLocale(c.model, c.locale), c.supported)
            << c.model.architecture << " " << c.locale;
    }
}

}  // namespace
}  // namespace transcriber
