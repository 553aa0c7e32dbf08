// The five entry points X-Plane calls. They only build up and tear down the rest; none
// lets an exception reach X-Plane.
#include <cstdint>
#include <cstdio>
#include <exception>

#include "base/guard.h"
#include "base/log.h"
#include "base/numbers.h"
#include "bindings/autopilot_datarefs.h"
#include "bindings/power.h"
#include "bindings/switch_binding.h"
#include "controllers/collections.h"
#include "controllers/event_queue.h"
#include "controllers/gear_throttle.h"
#include "controllers/unit_config.h"
#include "device/hid/backend_select.h"
#include "device/ovdev.h"
#include "plugin/frame_loop.h"
#include "plugin/overlay.h"
#include "plugin/shell.h"
#include "sdk/xplm.h"
#include "settings/profiles.h"
#include "settings/store.h"
#include "settings/unit_settings.h"
#include "ui/assign_window.h"
#include "ui/popup_look.h"
#include "ui/popup_menu.h"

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

void Start(char* outName, char* outSig, char* outDesc) {
  SetLogSink(XPLMDebugString);
  ShellState& s = Shell();
  int xplm = 0;
  XPLMHostApplicationID host = 0;
  XPLMGetVersions(&s.xplaneVersion, &xplm, &host);

  snprintf(outName, 256, "%s", "XPOV");
  snprintf(outSig, 256, "%s", "kestrow_labs.ovrilo.xpov");
  snprintf(outDesc, 256, "%s",
           s.xplaneVersion < 700 ? "Ovrilo plugin. Version 6.7.1" : "Ovrilo plugin. Version 7.0");

  // Handles found in an earlier session are not this one's (a reload of a module that
  // stayed mapped keeps our statics): every one is found anew.
  ForgetPopupLook();
  forgetPowerDatarefs();
  BuildMenu();
  registerAutopilotDatarefs();

  char debug[kSettingValueSize];
  ReadSetting(kSettingsFile, "CONFIG", "Debug", debug, "0");
  SetDebugLevel(ParseLeadingInt(debug));

  SetStatusSink(SetStatusText);
  CreateStatusOverlay();
}

void Enable() {
  ShellState& s = Shell();
  // Device messages (a module without access rights, say) go to Log.txt, not stderr.
  hid::SetBackendLog(QueueLogLine);
  ReadUserAircraft();
  OVDev_Open(s.moduleInstance);
  FlushQueuedLog();
  BuildControllers();
  s.overlayTicks = 0;
  OVDev_SetInputCallback(ModuleInputCallback);
  XPLMRegisterFlightLoopCallback(HalfSecondCallback, 0.5f, nullptr);
  XPLMRegisterFlightLoopCallback(EveryFrameCallback, -1.0f, nullptr);
  if (s.configurationLoaded) {
    // The first load is long past: modules plugged in while the plugin was disabled, and
    // an aircraft loaded meanwhile (no message reaches a disabled plugin), are taken now.
    LoadAllUnits();
    RefreshAllControllers();
  }
}

}  // namespace

XPOV_PLUGIN_ENTRY int XPluginStart(char* outName, char* outSig, char* outDesc) {
  try {
    Start(outName, outSig, outDesc);
    return 1;
  } catch (const std::exception& e) {
    // X-Plane shows the description of a plugin that did not start.
    snprintf(outDesc, 256, "Ovrilo plugin could not start: %s", e.what());
  } catch (...) {
    snprintf(outDesc, 256, "%s", "Ovrilo plugin could not start");
  }
  Guarded("XPluginStart", [] {
    unregisterAutopilotDatarefs();
    DestroyStatusOverlay();
    LogLine("XPOV: the plugin could not start", false);
  });
  Guarded("XPluginStart", [] { FlushQueuedLog(); });
  return 0;
}

XPOV_PLUGIN_ENTRY void XPluginStop(void) {
  Guarded("XPluginStop", [] {
    ClosePopupMenu();  // no callback of ours may run after stop
    CloseAssignWindow();
    unregisterAutopilotDatarefs();
    DestroyStatusOverlay();
    SetStatusSink(nullptr);
  });
  // After the guard: a line it queued for a failure above is written too.
  Guarded("XPluginStop", [] { FlushQueuedLog(); });
}

XPOV_PLUGIN_ENTRY int XPluginEnable(void) {
  const bool enabled = Guarded("XPluginEnable", false, [] {
    Enable();
    return true;
  });
  if (!enabled) {
    // Back to disabled: X-Plane will not call XPluginDisable for a refused enable.
    Guarded("XPluginEnable", [] {
      XPLMUnregisterFlightLoopCallback(EveryFrameCallback, nullptr);
      XPLMUnregisterFlightLoopCallback(HalfSecondCallback, nullptr);
      OVDev_CloseAll();
    });
  }
  FlushQueuedLog();
  return enabled ? 1 : 0;
}

XPOV_PLUGIN_ENTRY void XPluginDisable(void) {
  Guarded("XPluginDisable", [] {
    ClosePopupMenu();
    XPLMUnregisterFlightLoopCallback(EveryFrameCallback, nullptr);
    XPLMUnregisterFlightLoopCallback(HalfSecondCallback, nullptr);
    BlankAllControllers();
  });
  // Even after a failure above: reader and writer threads must not outlive the enable.
  Guarded("XPluginDisable", [] { OVDev_CloseAll(); });
  FlushQueuedLog();
}

XPOV_PLUGIN_ENTRY void XPluginReceiveMessage(XPLMPluginID from, int message, void* param) {
  if (from != XPLM_PLUGIN_XPLANE || message != XPLM_MSG_PLANE_LOADED) return;
  if (reinterpret_cast<intptr_t>(param) != 0) return;  // another aircraft than the user's
  Guarded("XPluginReceiveMessage", [] {
    // Nothing held for the aircraft before goes on to this one. Every unit takes this
    // aircraft's assignments (custom targets look their names up again, as the aircraft
    // may have brought them); before the first load, that load will.
    releaseAllHeldCommands();
    ReadUserAircraft();
    if (Shell().configurationLoaded) LoadAllUnits();
    ReapplyAllLeverFunctions();
    AircraftChanged();
  });
}
