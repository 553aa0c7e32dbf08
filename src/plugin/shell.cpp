#include "plugin/shell.h"

#include <cstdio>
#include <cstring>

namespace xpov {

ShellState& Shell() {
  static ShellState state;
  return state;
}

void SetStatusText(const char* text) {
  snprintf(Shell().statusText, sizeof Shell().statusText, "%s", text ? text : "");
}

void LogLine(const char* text, bool showOnOverlay) {
  char line[512];
  const size_t len = strlen(text);
  snprintf(line, sizeof line, "%s%s", text, (len && text[len - 1] == '\n') ? "" : "\n");
  XPLMDebugString(line);
  if (showOnOverlay) SetStatusText(text);
}

}  // namespace xpov
