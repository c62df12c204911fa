/*
 * Derives the library folder from the program's path alone: prefix/bin/tool gives prefix/lib,
 * provided libggml.so exists there.
 */
#include "bench/EngineProgram.h"

namespace transcriber {

std::optional<std::filesystem::path> engineLibraryFolder(const std::filesystem::path& program) {
    auto folder = program.parent_path().parent_path() / "lib";
    if (!std::filesystem::exists(folder / "libggml.so")) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace transcriber
