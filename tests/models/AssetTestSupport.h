#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "models/AssetStore.h"
#include "tests/models/LoopbackHttpServer.h"
#include "tests/support/TemporaryDirectory.h"

namespace transcriber::test {

std::string patternBytes(std::size_t size, unsigned seed);
std::string sha256Hex(const std::string& bytes);
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Two served files forming the set "speech": big enough for several network chunks.
struct ServedSet {
    std::string model = patternBytes(200 * 1024, 1);
    std::string vad = patternBytes(30 * 1024, 2);

    void publish(LoopbackHttpServer& server) const;
    ModelFile modelEntry(const LoopbackHttpServer& server) const;
    ModelFile vadEntry(const LoopbackHttpServer& server) const;
    ModelCatalogue catalogue(const LoopbackHttpServer& server) const;
};

AssetLocations locationsIn(const std::filesystem::path& root);

}  // namespace transcriber::test
