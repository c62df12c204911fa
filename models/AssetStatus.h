#pragma once

namespace transcriber {

// State of a module's assets in the platform's inventory, and of a model set in the asset store
// (downloading: another installer, in this or another process, holds the set's lock).
enum class AssetStatus {
    installed,    // ready to use
    supported,    // installable, not installed
    downloading,  // being installed right now
    unsupported,  // any other state
};

}  // namespace transcriber
