#pragma once

namespace transcriber {

// State of a module's assets in the platform's inventory.
enum class AssetStatus {
    installed,    // ready to use
    supported,    // installable, not installed
    downloading,  // being installed right now
    unsupported,  // any other state
};

}  // namespace transcriber
