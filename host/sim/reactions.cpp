// Host reactions: what the simulated aircraft does by itself when the plugin sends a key
// stroke or presses a command button, so that scenarios can watch a control's effect
// come back through the datarefs (e.g. an autopilot key toggling its bit in
// sim/cockpit/autopilot/autopilot_state). Keep them all here, one AddKeyReaction or
// AddButtonReaction per behaviour.
#include "state.h"

namespace xpsim::detail {

void InstallDefaultReactions() {
  // None yet: key strokes and command buttons are only recorded.
}

}  // namespace xpsim::detail
