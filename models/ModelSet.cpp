#include "models/ModelSet.h"

#include <algorithm>

namespace transcriber {

std::uint64_t ModelSet::totalSize() const {
    std::uint64_t total = 0;
    for (const ModelFile& entry : files) {
        total += entry.size;
    }
    return total;
}

const ModelFile* ModelSet::file(ModelRole role) const {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const ModelFile& entry) { return entry.role == role; });
    return found == files.end() ? nullptr : &*found;
}

}  // namespace transcriber
