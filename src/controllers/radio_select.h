// The radio controllers behind the bindings' radio selector.
#pragma once

namespace xpov {

// From now on buttons bound to a radio-selection value reach the radio controllers.
void HandRadiosToBindings();

}  // namespace xpov
