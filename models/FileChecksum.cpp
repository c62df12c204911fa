#include "models/FileChecksum.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <vector>

#include "base/FileReads.h"
#include "models/StoreFile.h"

namespace transcriber {
namespace {

using Digest = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Digest start(ChecksumAlgorithm algorithm) {
    Digest context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const EVP_MD* digest = algorithm == ChecksumAlgorithm::sha1 ? EVP_sha1() : EVP_sha256();
    if (context && EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
        context.reset();
    }
    return context;
}

std::optional<std::string> finish(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, value.data(), &length) != 1) {
        return std::nullopt;
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(hexDigits[value[i] >> 4]);
        hex.push_back(hexDigits[value[i] & 0xF]);
    }
    return hex;
}

}  // namespace

std::optional<std::string> fileChecksum(int descriptor, ChecksumAlgorithm algorithm) {
    const Digest context = start(algorithm);
    if (!context) {
        return std::nullopt;
    }

    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    while (true) {
        const auto count = readAt(descriptor, buffer.data(), buffer.size(), offset);
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), *count) != 1) {
            return std::nullopt;
        }
        offset += static_cast<off_t>(*count);
    }

    return finish(context.get());
}

std::string textChecksum(std::string_view text, ChecksumAlgorithm algorithm) {
    const Digest context = start(algorithm);
    if (!context || EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1) {
        return {};
    }
    return finish(context.get()).value_or(std::string());
}

std::optional<std::string> fileChecksum(const std::filesystem::path& file,
                                        ChecksumAlgorithm algorithm) {
    const auto opened = StoreFile::open(file, O_RDONLY, StoreFile::Links::follow);
    if (!opened) {
        return std::nullopt;
    }
    return fileChecksum(opened->descriptor(), algorithm);
}

}  // namespace transcriber
