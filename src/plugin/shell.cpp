/*
 * Holds the one shell state, built on first use; null status text empties the line.
 */
#include "plugin/shell.h"

#include <cstdio>

namespace xpov {

ShellState& Shell() {
  static ShellState state;
  return state;
}

void SetStatusText(const char* text) {
  snprintf(Shell().statusText, sizeof Shell().statusText, "%s", text ? text : "");
}

}  // namespace xpov
