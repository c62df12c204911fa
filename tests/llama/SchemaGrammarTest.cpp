#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "summary/CallSummaryDraft.h"
#include "summary/llama/SchemaGrammar.h"
#include "summary/platform/GenerationError.h"

namespace transcriber {
namespace {

std::vector<std::string> definitions(const std::string& grammar, const std::string& rule) {
    std::vector<std::string> found;
    std::istringstream lines(grammar);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(rule + " ::= ")) {
            found.push_back(line);
        }
    }
    return found;
}

// llama.cpp's converter allows line feeds and twenty blanks between tokens and every JSON escape
// (\uXXXX included); the summary grammar allows one blank and only \" \\ \n \t.
TEST(SchemaGrammar, SummaryGrammarHasTheCompactSpaceAndCharacterRules) {
    const auto grammar = schemaGrammar(CallSummaryDraft::generationSchema(), 300, 8);
    EXPECT_EQ(definitions(grammar, "space"), std::vector<std::string>{R"(space ::= | " ")"});
    EXPECT_EQ(definitions(grammar, "char"),
              std::vector<std::string>{R"(char ::= [^"\\\x7F\x00-\x1F] | [\\] ["\\nt])"});
    EXPECT_EQ(grammar.find("[0-9a-fA-F]{4}"), std::string::npos);
    EXPECT_EQ(grammar.find("{0,20}"), std::string::npos);
}

TEST(SchemaGrammar, ReplacingARuleTheGrammarDoesNotDefineOnceFails) {
    const std::string grammar = "root ::= \"{\" space \"}\"\nspace ::= \" \"?\n";
    EXPECT_EQ(withReplacedRule(grammar, "space", "space ::= \"\""),
              "root ::= \"{\" space \"}\"\nspace ::= \"\"\n");
    EXPECT_THROW(withReplacedRule(grammar, "ws", "ws ::= \"\""), GenerationError);
    EXPECT_THROW(withReplacedRule(grammar + "space ::= \"\"\n", "space", "space ::= \"\""),
                 GenerationError);
}

}  // namespace
}  // namespace transcriber
