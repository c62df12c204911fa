#include "tests/models/AssetTestSupport.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace transcriber::test {

std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761U + 1U;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char digits[] = "0123456789abcdef";
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0xF]);
    }
    return hex;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void ServedSet::publish(LoopbackHttpServer& server) const {
    server.serve("/model.bin", model);
    server.serve("/vad.bin", vad);
}

ModelFile ServedSet::modelEntry(const LoopbackHttpServer& server) const {
    return {"model.bin", server.url("/model.bin"), model.size(), ChecksumAlgorithm::sha256,
            sha256Hex(model)};
}

ModelFile ServedSet::vadEntry(const LoopbackHttpServer& server) const {
    return {"vad.bin",      server.url("/vad.bin"),  vad.size(), ChecksumAlgorithm::sha256,
            sha256Hex(vad), ModelRole::voiceActivity};
}

ModelCatalogue ServedSet::catalogue(const LoopbackHttpServer& server) const {
    return ModelCatalogue({ModelSet{"speech", "Test", {modelEntry(server), vadEntry(server)}}});
}

AssetLocations locationsIn(const std::filesystem::path& root) {
    return AssetLocations{root / "user", {root / "system"}, root / "cache"};
}

}  // namespace transcriber::test
