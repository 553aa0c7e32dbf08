// Our declarations of the X-Plane plugin SDK (XPLM and XPWidgets) functions, types and
// constants that XPOV calls. Names and signatures are X-Plane's, so the same XPOV.xpl
// loads in X-Plane, where these symbols are resolved at load time (no link library on
// Linux). The simulated host in host/ implements exactly this set.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
// The simulator finds the plugin's entry points by name in the loaded library. They need C linkage
// so the names stay unmangled, and default visibility so they are exported even when the rest is
// built hidden.
#define XPOV_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
#else
// Gives C linkage only; the macro itself exports nothing here.
#define XPOV_PLUGIN_ENTRY extern "C"
#endif

extern "C" {

// ---- Handles and small integer types ---------------------------------------------
typedef void* XPLMDataRef;
// The handles are all void* under different names, so the compiler accepts a menu where a window
// or a dataref is expected. Only the parameter names tell them apart.
typedef void* XPLMMenuID;
typedef void* XPLMWindowID;
typedef void* XPWidgetID;
typedef void* XPLMCommandRef;
typedef int XPLMDataTypeID;
typedef int XPLMPluginID;
typedef int XPLMKeyFlags;
typedef int XPLMMouseStatus;
typedef int XPLMFontID;
typedef int XPLMTextureID;
// Takes xplm_key_ values, while XPLMCommandButtonID takes xplm_joy_ values. Both are int, so a
// mixed-up id compiles and triggers an unrelated action.
typedef int XPLMCommandKeyID;
typedef int XPLMCommandButtonID;
typedef int XPLMHostApplicationID;
typedef int XPLMMenuCheck;
typedef int XPWidgetPropertyID;
typedef int XPWidgetMessage;
typedef int XPDispatchMode;
typedef int XPWidgetClass;
typedef int XPElementStyle;
typedef int XPWindowStyle;
typedef int XPTrackStyle;

// ---- Data access -------------------------------------------------------------------
enum {
  xplmType_Unknown = 0,
  // Powers of two, because one dataref can offer several types: int and float together read as 1 |
  // 2 = 3. Test for a type with &, not with ==.
  xplmType_Int = 1,
  xplmType_Float = 2,
  xplmType_Double = 4,
  xplmType_FloatArray = 8,
  xplmType_IntArray = 16,
  xplmType_Data = 32,
};

// Accessor callbacks for data a plugin publishes. Readers receive the inReadRefcon given at
// registration and writers the inWriteRefcon, so the two may point to different objects.
typedef int (*XPLMGetDatai_f)(void* inRefcon);
typedef void (*XPLMSetDatai_f)(void* inRefcon, int inValue);
typedef float (*XPLMGetDataf_f)(void* inRefcon);
typedef void (*XPLMSetDataf_f)(void* inRefcon, float inValue);
typedef double (*XPLMGetDatad_f)(void* inRefcon);
typedef void (*XPLMSetDatad_f)(void* inRefcon, double inValue);
// A null outValues asks for the array's length. Otherwise the callback copies at most inMax items
// starting at inOffset and returns how many it copied.
typedef int (*XPLMGetDatavi_f)(void* inRefcon, int* outValues, int inOffset, int inMax);
typedef void (*XPLMSetDatavi_f)(void* inRefcon, int* inValues, int inOffset, int inCount);
typedef int (*XPLMGetDatavf_f)(void* inRefcon, float* outValues, int inOffset, int inMax);
typedef void (*XPLMSetDatavf_f)(void* inRefcon, float* inValues, int inOffset, int inCount);
// Offsets and lengths count bytes. Text read this way gets no terminating zero added, so the
// reader must leave room for one and set it.
typedef int (*XPLMGetDatab_f)(void* inRefcon, void* outValue, int inOffset, int inMaxLength);
typedef void (*XPLMSetDatab_f)(void* inRefcon, void* inValue, int inOffset, int inLength);

// Gives null when nothing has published the name. Another plugin may publish it later, so a failed
// lookup at start need not be final. The search is slow compared with a read: keep the handle
// instead of looking it up each frame.
XPLMDataRef XPLMFindDataRef(const char* inDataRefName);
XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef);
int XPLMCanWriteDataRef(XPLMDataRef inDataRef);
// The typed getters and setters do not convert between types. Use the one that matches a bit
// reported by XPLMGetDataRefTypes.
int XPLMGetDatai(XPLMDataRef inDataRef);
void XPLMSetDatai(XPLMDataRef inDataRef, int inValue);
float XPLMGetDataf(XPLMDataRef inDataRef);
void XPLMSetDataf(XPLMDataRef inDataRef, float inValue);
double XPLMGetDatad(XPLMDataRef inDataRef);
void XPLMSetDatad(XPLMDataRef inDataRef, double inValue);
int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax);
void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount);
int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax);
void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount);
// inDataType must name the types for which callbacks are passed; the other callbacks can be null.
// The callbacks run whenever someone reads or writes the dataref, so whatever the refcons point to
// must live until it is unregistered.
XPLMDataRef XPLMRegisterDataAccessor(const char* inDataName, XPLMDataTypeID inDataType,
                                     int inIsWritable, XPLMGetDatai_f inReadInt,
                                     XPLMSetDatai_f inWriteInt, XPLMGetDataf_f inReadFloat,
                                     XPLMSetDataf_f inWriteFloat, XPLMGetDatad_f inReadDouble,
                                     XPLMSetDatad_f inWriteDouble, XPLMGetDatavi_f inReadIntArray,
                                     XPLMSetDatavi_f inWriteIntArray,
                                     XPLMGetDatavf_f inReadFloatArray,
                                     XPLMSetDatavf_f inWriteFloatArray, XPLMGetDatab_f inReadData,
                                     XPLMSetDatab_f inWriteData, void* inReadRefcon,
                                     void* inWriteRefcon);
// Needed before the plugin is unloaded, since the registration holds pointers into its code.
void XPLMUnregisterDataAccessor(XPLMDataRef inDataRef);

// ---- Flight loops ------------------------------------------------------------------
// Return 0 to pause, > 0 for seconds until the next call, < 0 for frames to wait.
typedef float (*XPLMFlightLoop_f)(float inElapsedSinceLastCall,
                                  float inElapsedTimeSinceLastFlightLoop, int inCounter,
                                  void* inRefcon);
// inInterval follows the same sign rule as the callback's return value: 0.5 asks for a call in
// half a second, -1 for one on the next frame, and 0 leaves the callback registered but idle.
void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval,
                                    void* inRefcon);
// A registration is identified by function and refcon together, so pass the same pair that was
// registered.
void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon);

// ---- Utilities ---------------------------------------------------------------------
enum { xplm_Host_Unknown = 0, xplm_Host_XPlane = 1 };

// Key ids used by the bindings (X-Plane numbers them from 0 in this order).
enum {
  // Only the first id is written out and the rest count up from it: pause 0, revthrust 1, jettison
  // 2, up to gear 5. Adding, dropping or moving a name shifts the ids after it, and those bindings
  // would then press the wrong keys.
  xplm_key_pause = 0, xplm_key_revthrust, xplm_key_jettison, xplm_key_brakesreg,
  xplm_key_brakesmax, xplm_key_gear, xplm_key_timedn, xplm_key_timeup, xplm_key_fadec,
  xplm_key_otto_dis, xplm_key_otto_atr, xplm_key_otto_asi, xplm_key_otto_hdg,
  xplm_key_otto_gps, xplm_key_otto_lev, xplm_key_otto_hnav, xplm_key_otto_alt,
  xplm_key_otto_vvi, xplm_key_otto_vnav, xplm_key_otto_nav1, xplm_key_otto_nav2,
  xplm_key_targ_dn, xplm_key_targ_up, xplm_key_hdgdn, xplm_key_hdgup, xplm_key_barodn,
  xplm_key_baroup, xplm_key_obs1dn, xplm_key_obs1up, xplm_key_obs2dn, xplm_key_obs2up,
  xplm_key_com1_1, xplm_key_com1_2, xplm_key_com1_3, xplm_key_com1_4, xplm_key_nav1_1,
  xplm_key_nav1_2, xplm_key_nav1_3, xplm_key_nav1_4, xplm_key_com2_1, xplm_key_com2_2,
  xplm_key_com2_3, xplm_key_com2_4, xplm_key_nav2_1, xplm_key_nav2_2, xplm_key_nav2_3,
  xplm_key_nav2_4, xplm_key_adf_1, xplm_key_adf_2, xplm_key_adf_3, xplm_key_adf_4,
  xplm_key_adf_5, xplm_key_adf_6, xplm_key_transpon_1, xplm_key_transpon_2,
  xplm_key_transpon_3, xplm_key_transpon_4, xplm_key_transpon_5, xplm_key_transpon_6,
  xplm_key_transpon_7, xplm_key_transpon_8, xplm_key_flapsup, xplm_key_flapsdn,
  xplm_key_cheatoff, xplm_key_cheaton, xplm_key_sbrkoff, xplm_key_sbrkon,
  xplm_key_ailtrimL, xplm_key_ailtrimR, xplm_key_rudtrimL, xplm_key_rudtrimR,
  xplm_key_elvtrimD, xplm_key_elvtrimU, xplm_key_forward, xplm_key_down, xplm_key_left,
  xplm_key_right, xplm_key_back, xplm_key_tower, xplm_key_runway, xplm_key_chase,
  xplm_key_free1, xplm_key_free2, xplm_key_spot, xplm_key_fullscrn1, xplm_key_fullscrn2,
  xplm_key_tanspan, xplm_key_smoke, xplm_key_map, xplm_key_zoomin, xplm_key_zoomout,
  // xplm_key_max is one past the last real id: a bound for range checks, not a key.
  xplm_key_cycledump, xplm_key_replay, xplm_key_tranID, xplm_key_max
};

// Joystick command button ids (X-Plane numbers them from 0 in this order).
enum {
  // Counted like the key ids, so the order matters here too. Zero means no command, and start_all
  // takes 1, so the button for engine n (0 to 7) is n + 2: xplm_joy_start_3 is 5.
  xplm_joy_nothing = 0, xplm_joy_start_all, xplm_joy_start_0, xplm_joy_start_1,
  xplm_joy_start_2, xplm_joy_start_3, xplm_joy_start_4, xplm_joy_start_5, xplm_joy_start_6,
  xplm_joy_start_7, xplm_joy_throt_up, xplm_joy_throt_dn, xplm_joy_prop_up,
  xplm_joy_prop_dn, xplm_joy_mixt_up, xplm_joy_mixt_dn, xplm_joy_carb_tog,
  xplm_joy_carb_on, xplm_joy_carb_off, xplm_joy_trev, xplm_joy_trm_up, xplm_joy_trm_dn,
  xplm_joy_rot_trm_up, xplm_joy_rot_trm_dn, xplm_joy_rud_lft, xplm_joy_rud_cntr,
  xplm_joy_rud_rgt, xplm_joy_ail_lft, xplm_joy_ail_cntr, xplm_joy_ail_rgt,
  xplm_joy_B_rud_lft, xplm_joy_B_rud_rgt, xplm_joy_look_up, xplm_joy_look_dn,
  xplm_joy_look_lft, xplm_joy_look_rgt, xplm_joy_glance_l, xplm_joy_glance_r,
  xplm_joy_v_fnh, xplm_joy_v_fwh, xplm_joy_v_tra, xplm_joy_v_twr, xplm_joy_v_run,
  xplm_joy_v_cha, xplm_joy_v_fr1, xplm_joy_v_fr2, xplm_joy_v_spo, xplm_joy_flapsup,
  xplm_joy_flapsdn, xplm_joy_vctswpfwd, xplm_joy_vctswpaft, xplm_joy_gear_tog,
  xplm_joy_gear_up, xplm_joy_gear_down, xplm_joy_lft_brake, xplm_joy_rgt_brake,
  xplm_joy_brakesREG, xplm_joy_brakesMAX, xplm_joy_speedbrake, xplm_joy_ott_dis,
  xplm_joy_ott_atr, xplm_joy_ott_asi, xplm_joy_ott_hdg, xplm_joy_ott_alt,
  xplm_joy_ott_vvi, xplm_joy_tim_start, xplm_joy_tim_reset, xplm_joy_ecam_up,
  xplm_joy_ecam_dn, xplm_joy_fadec, xplm_joy_yaw_damp, xplm_joy_art_stab, xplm_joy_chute,
  xplm_joy_JATO, xplm_joy_arrest, xplm_joy_jettison, xplm_joy_fuel_dump,
  xplm_joy_puffsmoke, xplm_joy_prerotate, xplm_joy_UL_prerot, xplm_joy_UL_collec,
  xplm_joy_TOGA, xplm_joy_shutdown, xplm_joy_con_atc, xplm_joy_fail_now, xplm_joy_pause,
  xplm_joy_rock_up, xplm_joy_rock_dn, xplm_joy_rock_lft, xplm_joy_rock_rgt,
  xplm_joy_rock_for, xplm_joy_rock_aft, xplm_joy_idle_hilo, xplm_joy_lanlights,
  xplm_joy_max
};

void XPLMCommandKeyStroke(XPLMCommandKeyID inKey);
// Press and release come in pairs: the button counts as held until the release arrives.
void XPLMCommandButtonPress(XPLMCommandButtonID inButton);
void XPLMCommandButtonRelease(XPLMCommandButtonID inButton);
// Gives null for a name no command has, so check the result before beginning or ending it.
XPLMCommandRef XPLMFindCommand(const char* inName);
// Each begin needs one matching end, or the command stays held down. XPLMCommandOnce does both at
// once and suits actions that have no held state.
void XPLMCommandBegin(XPLMCommandRef inCommand);
void XPLMCommandEnd(XPLMCommandRef inCommand);
void XPLMCommandOnce(XPLMCommandRef inCommand);
// Writes to X-Plane's Log.txt as is; the text must bring its own line end.
void XPLMDebugString(const char* inString);
void XPLMGetSystemPath(char* outSystemPath);  // buffer of at least 512; ends in a separator
// Returns a string, not a character; callers that need a char take its first element.
const char* XPLMGetDirectorySeparator(void);
void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion,
                     XPLMHostApplicationID* outHostID);

// ---- Aircraft -----------------------------------------------------------------------
// Index 0 is the user's aircraft: its .acf file name and the full path of that file
// (buffers of 256 bytes).
void XPLMGetNthAircraftModel(int inIndex, char* outFileName, char* outPath);

// ---- Plugin messages ---------------------------------------------------------------
enum { XPLM_PLUGIN_XPLANE = 0, XPLM_NO_PLUGIN_ID = -1 };
// The message's parameter carries the index of the aircraft that was loaded. Index 0 is the
// user's, so a handler has to check it to ignore other aircraft.
enum { XPLM_MSG_PLANE_LOADED = 102 };

// ---- Menus -------------------------------------------------------------------------
typedef void (*XPLMMenuHandler_f)(void* inMenuRef, void* inItemRef);
// This menu belongs to X-Plane and is shared by the plugins; it is a parent to attach to, not one
// to destroy.
XPLMMenuID XPLMFindPluginsMenu(void);
// To hang a submenu under an item, append the item to the parent first, then pass the index
// XPLMAppendMenuItem returned as inParentItem. The handler gets inMenuRef from here and the
// inItemRef of the item chosen.
XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                          XPLMMenuHandler_f inHandler, void* inMenuRef);
int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef,
                       int inDeprecatedAndIgnored);
void XPLMDestroyMenu(XPLMMenuID inMenuID);

// ---- Windows, mouse and keys (legacy windows: pixels, origin lower left) -----------
enum { xplm_MouseDown = 1, xplm_MouseDrag = 2, xplm_MouseUp = 3 };
// Flag bits that arrive combined: pressing a key with Shift held gives 1 | 8 = 9.
enum {
  xplm_ShiftFlag = 1, xplm_OptionAltFlag = 2, xplm_ControlFlag = 4, xplm_DownFlag = 8,
  xplm_UpFlag = 16
};
typedef void (*XPLMDrawWindow_f)(XPLMWindowID inWindowID, void* inRefcon);
// When losingFocus is nonzero the call reports that the keyboard focus is gone, and the key
// arguments do not describe a key press.
typedef void (*XPLMHandleKey_f)(XPLMWindowID inWindowID, char inKey, XPLMKeyFlags inFlags,
                                char inVirtualKey, void* inRefcon, int losingFocus);
// Returning 1 consumes the click, and the window then also gets the drags and the release.
// Returning 0 on the press lets it through to what lies behind. The status overlay returns 1
// because it needs both press and release.
typedef int (*XPLMHandleMouseClick_f)(XPLMWindowID inWindowID, int x, int y,
                                      XPLMMouseStatus inMouse, void* inRefcon);
// Edges go left, top, right, bottom with y growing upward, so top is the larger number. The status
// overlay passes 50, 600, 350, 550: 300 wide and 50 high.
XPLMWindowID XPLMCreateWindow(int inLeft, int inTop, int inRight, int inBottom, int inIsVisible,
                              XPLMDrawWindow_f inDrawCallback, XPLMHandleKey_f inKeyCallback,
                              XPLMHandleMouseClick_f inMouseCallback, void* inRefcon);
void XPLMDestroyWindow(XPLMWindowID inWindowID);
void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop, int* outRight,
                           int* outBottom);
void XPLMSetWindowGeometry(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight,
                           int inBottom);
void XPLMGetScreenSize(int* outWidth, int* outHeight);
void XPLMGetMouseLocation(int* outX, int* outY);

// ---- Graphics and text -------------------------------------------------------------
enum { xplmFont_Basic = 0, xplmFont_Proportional = 18 };
enum { xplm_Tex_GeneralInterface = 0 };
// The color is three floats behind a non-const pointer, so callers pass a local array. inYOffset
// is the baseline of the text, not its top, and a null inWordWrapWidth means no wrapping.
void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, const char* inChar,
                    int* inWordWrapWidth, XPLMFontID inFontID);
void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom);
// Outputs that are not wanted may be null. One width times the character count gives the length of
// a line only in a fixed-width font such as xplmFont_Basic.
void XPLMGetFontDimensions(XPLMFontID inFontID, int* outCharWidth, int* outCharHeight,
                           int* outDigitsOnly);
// X-Plane remembers the OpenGL state it set. Change these settings through this call, not with
// glEnable, or its record no longer matches and later drawing goes wrong. inNumberTexUnits is a
// count of texture units; the others are on/off flags.
void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                          int inEnableAlphaTesting, int inEnableAlphaBlending,
                          int inEnableDepthTesting, int inEnableDepthWriting);
// Binds through X-Plane for the same reason: a direct glBindTexture would leave its record out of
// date.
void XPLMBindTexture2d(int inTextureNum, int inTextureUnit);
int XPLMGetTexture(XPLMTextureID inTexture);

// ---- Widgets -----------------------------------------------------------------------
typedef int (*XPWidgetFunc_t)(XPWidgetMessage inMessage, XPWidgetID inWidget,
                              intptr_t inParam1, intptr_t inParam2);
// Mouse messages carry a pointer to this in inParam1, cast to intptr_t. It is valid only during
// the callback; copy what is needed later. Positions are screen coordinates, not relative to the
// widget.
typedef struct {
  int x;
  int y;
  int button;
  int delta;
} XPMouseState_t;
// Passed through inParam1 of key messages in the same way.
typedef struct {
  char key;
  XPLMKeyFlags flags;
  char vkey;
} XPKeyState_t;

// The mode decides who hears a message: the target alone, the target and then its parents until
// one handles it, or the target and all its descendants.
enum {
  xpMode_Direct = 0, xpMode_UpChain = 1, xpMode_Recursive = 2,
  xpMode_DirectAllCallbacks = 3, xpMode_Once = 4
};
// Private messages must be numbered from xpMsg_UserStart up to stay clear of the library's own.
enum {
  xpMsg_None = 0, xpMsg_Create = 1, xpMsg_Destroy = 2, xpMsg_Paint = 3, xpMsg_Draw = 4,
  xpMsg_KeyPress = 5, xpMsg_KeyTakeFocus = 6, xpMsg_KeyLoseFocus = 7, xpMsg_MouseDown = 8,
  xpMsg_MouseDrag = 9, xpMsg_MouseUp = 10, xpMsg_Reshape = 11, xpMsg_ExposedChanged = 12,
  xpMsg_AcceptChild = 13, xpMsg_LoseChild = 14, xpMsg_AcceptParent = 15, xpMsg_Shown = 16,
  xpMsg_Hidden = 17, xpMsg_DescriptorChanged = 18, xpMsg_PropertyChanged = 19,
  xpMsg_MouseWheel = 20, xpMsg_CursorAdjust = 21, xpMsg_UserStart = 10000
};
enum {
  xpProperty_Refcon = 0, xpProperty_Dragging = 1, xpProperty_DragXOff = 2,
  xpProperty_DragYOff = 3, xpProperty_Hilited = 4, xpProperty_Object = 5, xpProperty_Clip = 6,
  xpProperty_Enabled = 7, xpProperty_UserStart = 10000
};
enum {
  xpWidgetClass_None = 0, xpWidgetClass_MainWindow = 1, xpWidgetClass_SubWindow = 2,
  xpWidgetClass_Button = 3, xpWidgetClass_TextField = 4, xpWidgetClass_ScrollBar = 5,
  xpWidgetClass_Caption = 6, xpWidgetClass_GeneralGraphics = 7, xpWidgetClass_Progress = 8
};
// Property ids and message ids are separate number spaces that overlap here: 1300 is both
// xpProperty_ButtonType and xpMsg_PushButtonPressed, 1200 both the close-box property and the
// close message. The compiler does not notice one used for the other.
enum {
  xpProperty_MainWindowType = 1100, xpProperty_MainWindowHasCloseBoxes = 1200,
  xpMessage_CloseButtonPushed = 1200,
  xpProperty_ButtonType = 1300, xpProperty_ButtonBehavior = 1301,
  xpProperty_ButtonState = 1302, xpMsg_PushButtonPressed = 1300,
  xpMsg_ButtonStateChanged = 1301,
  xpProperty_ScrollBarSliderPosition = 1500, xpProperty_ScrollBarMin = 1501,
  xpProperty_ScrollBarMax = 1502, xpProperty_ScrollBarPageAmount = 1503,
  xpProperty_ScrollBarType = 1504, xpMsg_ScrollBarSliderPositionChanged = 1500,
  xpProperty_CaptionLit = 1600
};
enum { xpMainWindowStyle_MainWindow = 0, xpMainWindowStyle_Translucent = 1 };
enum { xpScrollBarTypeScrollBar = 0, xpScrollBarTypeSlider = 1 };
// The look of a button; its behavior is a separate property. A check box is xpRadioButton combined
// with xpButtonBehaviorCheckBox.
enum { xpPushButton = 0, xpRadioButton = 1, xpWindowCloseBox = 3 };
enum { xpButtonBehaviorPushButton = 0, xpButtonBehaviorCheckBox = 1, xpButtonBehaviorRadioButton = 2 };
enum {
  xpElement_TextField = 6, xpElement_PushButton = 16, xpElement_PushButtonLit = 17,
  xpElement_WindowDragBarSmooth = 62
};
// Styles for XPDrawWindow, not values for xpProperty_MainWindowType: a main window is 1 here but 0
// there. The numbers skip 3.
enum { xpWindow_Help = 0, xpWindow_MainWindow = 1, xpWindow_SubWindow = 2, xpWindow_Screen = 4, xpWindow_ListView = 5 };

// A root widget has inIsRoot 1 and no container; any other names its parent in inContainer. The
// edges are screen coordinates even for a child.
XPWidgetID XPCreateWidget(int inLeft, int inTop, int inRight, int inBottom, int inVisible,
                          const char* inDescriptor, int inIsRoot, XPWidgetID inContainer,
                          XPWidgetClass inClass);
XPWidgetID XPCreateCustomWidget(int inLeft, int inTop, int inRight, int inBottom, int inVisible,
                                const char* inDescriptor, int inIsRoot, XPWidgetID inContainer,
                                XPWidgetFunc_t inCallback);
// With inDestroyChildren 0 the children survive without a parent and have to be destroyed one by
// one.
void XPDestroyWidget(XPWidgetID inWidget, int inDestroyChildren);
int XPSendMessageToWidget(XPWidgetID inWidget, XPWidgetMessage inMessage, XPDispatchMode inMode,
                          intptr_t inParam1, intptr_t inParam2);
// The callback added last sees a message first. Returning 1 ends the handling there; returning 0
// passes the message on to the older callbacks.
void XPAddWidgetCallback(XPWidgetID inWidget, XPWidgetFunc_t inNewCallback);
// Values are pointer-sized, so a property such as xpProperty_Refcon can hold an object's address.
void XPSetWidgetProperty(XPWidgetID inWidget, XPWidgetPropertyID inProperty, intptr_t inValue);
// A missing property reads as 0; inExists tells that apart from a stored 0.
intptr_t XPGetWidgetProperty(XPWidgetID inWidget, XPWidgetPropertyID inProperty, int* inExists);
void XPSetWidgetDescriptor(XPWidgetID inWidget, const char* inDescriptor);
int XPGetWidgetDescriptor(XPWidgetID inWidget, char* outDescriptor, int inMaxDescLength);
void XPGetWidgetGeometry(XPWidgetID inWidget, int* outLeft, int* outTop, int* outRight,
                         int* outBottom);
void XPSetWidgetGeometry(XPWidgetID inWidget, int inLeft, int inTop, int inRight, int inBottom);
void XPShowWidget(XPWidgetID inWidget);
void XPHideWidget(XPWidgetID inWidget);
int XPIsWidgetVisible(XPWidgetID inWidget);
int XPUSelectIfNeeded(XPWidgetMessage inMessage, XPWidgetID inWidget, intptr_t inParam1,
                      intptr_t inParam2, int inEatClick);
// Both drawing calls take the lower left corner first, then the upper right: left, bottom, right,
// top. Widget geometry comes as left, top, right, bottom, so the two y values must be swapped.
void XPDrawElement(int inX1, int inY1, int inX2, int inY2, XPElementStyle inStyle, int inLit);
void XPDrawWindow(int inX1, int inY1, int inX2, int inY2, XPWindowStyle inStyle);

}  // extern "C"
