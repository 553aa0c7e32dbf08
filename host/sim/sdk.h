// The plugin's SDK declarations, exported from libxpsim: the host is built with hidden
// visibility, and the plugin resolves these symbols by name at dlopen.
#pragma once

#pragma GCC visibility push(default)
#include "sdk/xplm.h"
#pragma GCC visibility pop
