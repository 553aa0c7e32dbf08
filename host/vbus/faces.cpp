#include "faces.h"

namespace xpsim::vbus {

detail::Image DrawModuleFaces(int) { return {}; }

}  // namespace xpsim::vbus
