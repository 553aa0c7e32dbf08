// OV-B4's assignment page: one button list per button.
#pragma once

#include "demo_model/device.h"
#include "ui/pages.h"

namespace xpov::demo {

// The keys '1' to '4' are those OVB4Controller::AssignFunction accepts: it subtracts '1', so '3'
// in row 2 reaches bindings_[2], and other keys bind nothing.
inline constexpr PageRow kB4Rows[] = {{0, "Button 1", '1', ChoiceList::Button},
                                      {1, "Button 2", '2', ChoiceList::Button},
                                      {2, "Button 3", '3', ChoiceList::Button},
                                      {3, "Button 4", '4', ChoiceList::Button}};

}  // namespace xpov::demo

#define XPOV_EXTRA_PAGES {OVDEV_MODEL_B4, XPOV_ROWS(demo::kB4Rows), XPOV_NONE},
