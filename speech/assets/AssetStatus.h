#pragma once

namespace transcriber {

// installed: every file of the set is present and verified. supported: it can be downloaded.
// downloading: another installer (this or another process) holds the set's lock.
// unsupported: the catalogue has no such set.
enum class AssetStatus { installed, supported, downloading, unsupported };

}  // namespace transcriber
