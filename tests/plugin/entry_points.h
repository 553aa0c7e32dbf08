// The plugin's entry points, linked into a test program and called as X-Plane calls them.
#pragma once

#include "sdk/xplm.h"

extern "C" {
int XPluginStart(char* outName, char* outSig, char* outDesc);
void XPluginStop(void);
int XPluginEnable(void);
void XPluginDisable(void);
void XPluginReceiveMessage(XPLMPluginID from, int message, void* param);
}
