// The five entry points X-Plane calls. They only build up and tear down the rest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bindings/autopilot_datarefs.h"
#include "controllers/framework.h"
#include "device/hid/hidraw.h"
#include "device/ovdev.h"
#include "plugin/frame_loop.h"
#include "plugin/overlay.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/store.h"
#include "ui/assign_window.h"

using namespace xpov;

namespace {

void BuildMenu() {
  XPLMMenuID plugins = XPLMFindPluginsMenu();
  const int item = XPLMAppendMenuItem(plugins, "Ovrilo", nullptr, 1);
  if (item < 0) return;
  XPLMMenuID menu = XPLMCreateMenu("Ovrilo", plugins, item, OnAssignMenuItem, nullptr);
  if (!menu) return;
  XPLMAppendMenuItem(menu, "Assign Functions", reinterpret_cast<void*>(intptr_t{1}), 1);
}

int LeadingInteger(const char* text) {
  const long v = strtol(text, nullptr, 10);
  if (v > 1000000) return 1000000;
  if (v < -1000000) return -1000000;
  return static_cast<int>(v);
}

}  // namespace

XPOV_PLUGIN_ENTRY int XPluginStart(char* outName, char* outSig, char* outDesc) {
  ShellState& s = Shell();
  int xplm = 0;
  XPLMHostApplicationID host = 0;
  XPLMGetVersions(&s.xplaneVersion, &xplm, &host);

  snprintf(outName, 256, "%s", "XPOV");
  snprintf(outSig, 256, "%s", "kestrow_labs.ovrilo.xpov");
  snprintf(outDesc, 256, "%s",
           s.xplaneVersion < 700 ? "Ovrilo plugin. Version 6.7.1" : "Ovrilo plugin. Version 7.0");

  BuildMenu();
  RegisterAutopilotDatarefs();

  char debug[kSettingValueSize];
  ReadSetting("XPOV.ini", "CONFIG", "Debug", debug, "0");
  s.debugLevel = LeadingInteger(debug);

  CreateStatusOverlay();
  return 1;
}

XPOV_PLUGIN_ENTRY void XPluginStop(void) {
  CloseAssignWindow();
  UnregisterAutopilotDatarefs();
  DestroyStatusOverlay();
}

XPOV_PLUGIN_ENTRY int XPluginEnable(void) {
  ShellState& s = Shell();
  // Device messages (a module without access rights, say) go to Log.txt, not stderr.
  hid::SetHidrawLog(QueueLogLine);
  OVDev_Open(s.moduleInstance);
  FlushQueuedLog();
  BuildControllers();
  s.overlayTicks = 0;
  OVDev_SetInputCallback(ModuleInputCallback);
  XPLMRegisterFlightLoopCallback(HalfSecondCallback, 0.5f, nullptr);
  XPLMRegisterFlightLoopCallback(EveryFrameCallback, -1.0f, nullptr);
  if (s.configurationLoaded) RefreshAllControllers();
  return 1;
}

XPOV_PLUGIN_ENTRY void XPluginDisable(void) {
  XPLMUnregisterFlightLoopCallback(EveryFrameCallback, nullptr);
  XPLMUnregisterFlightLoopCallback(HalfSecondCallback, nullptr);
  BlankAllControllers();
  OVDev_CloseAll();
  FlushQueuedLog();
}

XPOV_PLUGIN_ENTRY void XPluginReceiveMessage(XPLMPluginID from, int message, void* param) {
  if (from != XPLM_PLUGIN_XPLANE || message != XPLM_MSG_PLANE_LOADED) return;
  if (reinterpret_cast<intptr_t>(param) != 0) return;  // another aircraft than the user's
  ReapplyAllLeverFunctions();
}
