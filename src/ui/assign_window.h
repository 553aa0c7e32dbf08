// The "Ovrilo: Assign Functions" window.
#pragma once

namespace xpov {

// Menu handler of the "Ovrilo" submenu; item reference 1 is "Assign Functions".
void OnAssignMenuItem(void* menuRef, void* itemRef);

// Closes the window if it is open (at plugin stop).
void CloseAssignWindow();

}  // namespace xpov
