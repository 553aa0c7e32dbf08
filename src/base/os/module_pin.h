// Keeping the plugin's own code loaded for the rest of the process, for a thread of ours
// that may outlive the plugin (a write blocked in the system when the plugin stops).
#pragma once

namespace xpov {

// After the first successful call, unloading the plugin leaves its file mapped. Cheap to
// call again; false when the platform would not do it.
bool PinOwnModule();

}  // namespace xpov
