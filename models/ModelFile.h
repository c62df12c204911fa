#pragma once

#include <cstdint>
#include <string>

namespace transcriber {

enum class ChecksumAlgorithm { sha1, sha256 };

// What a file is for. Engines ask a set for the file of a role, never for a file name, so the
// catalogue alone decides which file fills it.
enum class ModelRole { recogniser, voiceActivity, languageModel };

// One file of a model set as the catalogue pins it: where it comes from and what its bytes must be.
struct ModelFile {
    std::string name;  // plain file name, never a path
    std::string url;
    std::uint64_t size = 0;
    ChecksumAlgorithm algorithm = ChecksumAlgorithm::sha256;
    std::string checksum;  // lower-case hex
    ModelRole role = ModelRole::recogniser;
    // Recognisers only: fine-tuned to keep their accuracy with the encoder window cut to the
    // audio (whisper-acft). Any other recogniser decodes with whisper's whole 30-second window.
    bool trainedForCutWindows = false;
    // Recognisers only: processor seconds per second of call audio, both sides together, that its
    // shape took with realistic decoding on the measuring machine (docs/performance.md); 0 where
    // none was measured. The tool offers it live only where the cores cover this with a margin.
    double liveCpuPerAudioSecond = 0;

    friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

}  // namespace transcriber
