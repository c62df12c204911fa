#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace transcriber::test {

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace transcriber::test
