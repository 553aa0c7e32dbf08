// The device access layer's public operations: one flat set of free functions per module
// model. Called from the simulator's main thread; the input callback runs on the units'
// reader threads. Internal to the plugin (hidden visibility, C++ linkage).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Model codes (first argument of the input callback), product ids and unit table sizes.

enum : int32_t {
  OVDEV_MODEL_R1 = 1,
  OVDEV_MODEL_B8 = 2,
  OVDEV_MODEL_S8 = 3,
  OVDEV_MODEL_GTW = 4,
  OVDEV_MODEL_RDU = 5,
  OVDEV_MODEL_APC = 6,
  OVDEV_MODEL_KB12 = 7,
  OVDEV_MODEL_R8 = 8,
  OVDEV_MODEL_TL6 = 9,
  OVDEV_MODEL_TRX = 10,
  // 11 is not assigned.
  OVDEV_MODEL_U100 = 12,
};

// Every module carries this USB vendor id.
constexpr uint16_t OVDEV_VENDOR_ID = XPOV_VENDOR_ID;

enum : uint16_t {
  OVDEV_PRODUCT_R1 = 0x10,
  OVDEV_PRODUCT_R8 = 0x18,
  OVDEV_PRODUCT_B8 = 0x20,
  OVDEV_PRODUCT_KB12 = 0x28,
  OVDEV_PRODUCT_S8 = 0x30,
  OVDEV_PRODUCT_GTW = 0x40,
  OVDEV_PRODUCT_RDU = 0x50,
  OVDEV_PRODUCT_APC = 0x60,
  OVDEV_PRODUCT_U100 = 0x64,
  OVDEV_PRODUCT_TRX = 0x70,
  OVDEV_PRODUCT_TL6 = 0x200,
};

// Slots of each model's unit table; the unit index runs from 0 to slots - 1.
enum : int32_t {
  OVDEV_SLOTS_R1 = 16,
  OVDEV_SLOTS_B8 = 32,
  OVDEV_SLOTS_S8 = 32,
  OVDEV_SLOTS_GTW = 16,
  OVDEV_SLOTS_RDU = 16,
  OVDEV_SLOTS_APC = 4,
  OVDEV_SLOTS_KB12 = 32,
  OVDEV_SLOTS_R8 = 16,
  OVDEV_SLOTS_TL6 = 4,
  OVDEV_SLOTS_TRX = 8,
  OVDEV_SLOTS_U100 = 4,
};

// Result codes of the per-model operations.
enum : int32_t {
  OVDEV_OK = 0,            // value read, or report handed to the unit's queue
  OVDEV_BAD_INDEX = 1,     // unit index outside the model's table
  OVDEV_NO_MEMORY = 2,     // no memory for the report
  OVDEV_NOT_PRESENT = 3,   // empty slot, or the unit is unplugged
  OVDEV_READ_FAILED = 5,   // the feature report read from the unit failed
};

// ---------------------------------------------------------------------------------------
// Decoded input records handed to the input callback: packed byte by byte, multi-byte
// values little-endian. Rotary counts are the signed movement of the latest report.

#pragma pack(push, 1)
struct OVDev_R1Input {
  int16_t count1;
  int16_t count2;
};
struct OVDev_R8Input {
  int16_t count1;
  int16_t count2;
  uint8_t buttons;
};
struct OVDev_B8Input {
  uint8_t buttons;
};
struct OVDev_S8Input {
  uint8_t switches;
};
struct OVDev_KB12Input {
  int16_t knobs[4];  // knobs A to D
  uint8_t buttons;
};
struct OVDev_GTWInput {
  int16_t wheel;
  uint8_t switches;
};
struct OVDev_RDUInput {
  int16_t outer;  // rotary count 1
  int16_t inner;  // rotary count 2
  uint8_t buttons;
};
struct OVDev_APCInput {
  int16_t knobs[5];  // knobs 1 to 5
  uint8_t buttons1;
  uint8_t buttons2;
};
struct OVDev_TL6Input {
  uint8_t levers[6];  // levers A to F, 0 to 255
  uint8_t switches;   // bits 1 to 4 used (report bits 3, 2, 1, 0)
};
struct OVDev_TRXInput {
  int16_t value;
  uint8_t bits;
};
struct OVDev_U100Input {
  int16_t nibbles[6];  // byte 1 high, byte 1 low, byte 2 high, ... each -8 to 7
  uint32_t value;
};
#pragma pack(pop)

static_assert(sizeof(OVDev_R1Input) == 4);
static_assert(sizeof(OVDev_R8Input) == 5);
static_assert(sizeof(OVDev_B8Input) == 1);
static_assert(sizeof(OVDev_S8Input) == 1);
static_assert(sizeof(OVDev_KB12Input) == 9);
static_assert(sizeof(OVDev_GTWInput) == 3);
static_assert(sizeof(OVDev_RDUInput) == 5);
static_assert(sizeof(OVDev_APCInput) == 12);
static_assert(sizeof(OVDev_TL6Input) == 7);
static_assert(sizeof(OVDev_TRXInput) == 3);
static_assert(sizeof(OVDev_U100Input) == 16);

// (model code, unit index in the low 16 bits, decoded record of that model). The record
// pointer is valid only during the call; the result is ignored.
using OVDev_InputCallback = int32_t (*)(int32_t model, int32_t unit, const void* data);

// ---------------------------------------------------------------------------------------
// Lifecycle.

// Closes first, then enumerates and opens every connected unit and starts hot-plug
// notices. The module instance may be null. Forgets any registered callback. Always 0.
int32_t OVDev_Open(void* moduleInstance);
// Stops hot-plug notices, stops every unit (queued reports are sent first), forgets the
// callback and empties the tables. Always 0.
int32_t OVDev_CloseAll();
// 1 registered (replacing any earlier callback), 0 refused (null; nothing changes).
int32_t OVDev_SetInputCallback(OVDev_InputCallback callback);

// Units placed in a slot while the layer is open (plugged in later, or found by Open), or
// back in their slot after an unplug. Any thread. A count that changes whenever a unit is
// placed or comes back, so a caller can look cheaply whether anything arrived.
uint32_t OVDev_UnitArrivals();
// Bit i set for every slot i of that model given a unit (or given its unit back) since
// the last call; the bits are cleared by the call. 0 for unknown codes.
uint32_t OVDev_TakeNewUnits(int32_t model);
// Units unplugged while the layer is open: a count that changes with each, and per model
// the bits of their slots since the last call (cleared by it; 0 for unknown codes).
uint32_t OVDev_UnitRemovals();
uint32_t OVDev_TakeGoneUnits(int32_t model);
// One past the highest slot of that model holding a unit, present or unplugged; 0 for
// unknown codes.
int32_t OVDev_UnitSlots(int32_t model);

// Reports queued by the Set operations between these two calls (they nest) reach their
// writers together when the last batch ends, with one wake-up for all of them: a refresh
// pass or a frame costs one system call, not one per report. Outside a batch each Set
// operation wakes its writer at once. OVDev_Batch holds one for its scope.
void OVDev_BeginBatch();
void OVDev_EndBatch();
struct OVDev_Batch {
  OVDev_Batch() { OVDev_BeginBatch(); }
  ~OVDev_Batch() { OVDev_EndBatch(); }
  OVDev_Batch(const OVDev_Batch&) = delete;
  OVDev_Batch& operator=(const OVDev_Batch&) = delete;
};

// ---------------------------------------------------------------------------------------
// Per-model operations. Unit indexes count from 0. Texts are zero-terminated; a null text
// blanks the display. Outputs named delta are cleared by the read; a null output is
// skipped (its delta is kept). Levels use their low 4 bits. SetBrightness answers 0 for an
// unplugged unit and sends nothing.

int32_t OVDev_R1_Count();
int32_t OVDev_R1_SetAlphaDisplay(int32_t unit, const char* text);    // 4 positions
int32_t OVDev_R1_SetNumericDisplay(int32_t unit, const char* text);  // 5 positions
int32_t OVDev_R1_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_R8_Count();
int32_t OVDev_R8_SetAlphaDisplay(int32_t unit, const char* text);    // 4 positions
int32_t OVDev_R8_SetNumericDisplay(int32_t unit, const char* text);  // 6 positions
int32_t OVDev_R8_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_B8_Count();
int32_t OVDev_B8_GetButtons(int32_t unit, uint8_t* buttons);
int32_t OVDev_B8_SetLeds(int32_t unit, uint8_t leds);
int32_t OVDev_B8_GetBrightness(int32_t unit, uint16_t* level);
int32_t OVDev_B8_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_KB12_Count();
int32_t OVDev_KB12_GetState(int32_t unit, int16_t* deltaA, int16_t* deltaB, int16_t* deltaC,
                            int16_t* deltaD, uint8_t* buttons);
int32_t OVDev_KB12_SetLeds(int32_t unit, uint8_t leds);

int32_t OVDev_S8_Count();
int32_t OVDev_S8_GetSwitches(int32_t unit, uint8_t* switches);
int32_t OVDev_S8_SetLeds(int32_t unit, uint8_t leds);
int32_t OVDev_S8_GetBrightness(int32_t unit, uint16_t* level);
int32_t OVDev_S8_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_GTW_Count();
int32_t OVDev_GTW_GetState(int32_t unit, int16_t* wheelDelta, uint8_t* switches);
int32_t OVDev_GTW_SetLeds(int32_t unit, uint8_t leds);  // bits 0 and 1 always sent set
int32_t OVDev_GTW_GetBrightness(int32_t unit, uint16_t* level);
int32_t OVDev_GTW_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_RDU_Count();
int32_t OVDev_RDU_GetState(int32_t unit, int16_t* outerDelta, int16_t* innerDelta,
                           uint8_t* buttons);
int32_t OVDev_RDU_SetLeds(int32_t unit, uint8_t leds);
int32_t OVDev_RDU_SetDisplay1(int32_t unit, const char* text);  // 6 positions
int32_t OVDev_RDU_SetDisplay2(int32_t unit, const char* text);  // 6 positions
int32_t OVDev_RDU_GetBrightness(int32_t unit, uint16_t* level);
int32_t OVDev_RDU_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_APC_Count();
int32_t OVDev_APC_GetState(int32_t unit, int16_t* delta1, int16_t* delta2, int16_t* delta3,
                           int16_t* delta4, int16_t* delta5, uint8_t* buttons1,
                           uint8_t* buttons2);
int32_t OVDev_APC_SetLeds(int32_t unit, uint8_t leds);
int32_t OVDev_APC_SetDisplay1(int32_t unit, const char* text);  // 3 positions
int32_t OVDev_APC_SetDisplay2(int32_t unit, const char* text);  // 3 positions
int32_t OVDev_APC_SetDisplay3(int32_t unit, const char* text);  // 3 positions
int32_t OVDev_APC_SetDisplay4(int32_t unit, const char* text);  // 6 positions
int32_t OVDev_APC_SetDisplay5(int32_t unit, const char* text);  // 6 positions
int32_t OVDev_APC_GetBrightness(int32_t unit, uint16_t* level);
int32_t OVDev_APC_SetBrightness(int32_t unit, int32_t level);

int32_t OVDev_TL6_Count();

// ---------------------------------------------------------------------------------------
// The same operations for any model by its code, through the model's row: the per-model
// names above are these for the nine models. A code without a row, or a model without
// that output (or display number, from 1), answers OVDEV_BAD_INDEX.

int32_t OVDev_SetLeds(int32_t model, int32_t unit, uint8_t leds);
int32_t OVDev_SetDisplay(int32_t model, int32_t unit, int32_t display, const char* text);
int32_t OVDev_SetBrightness(int32_t model, int32_t unit, int32_t level);
// Copies the unit's decoded input record as it stands (knob counts are kept) to record,
// which holds at least size bytes; OVDEV_BAD_INDEX also when size is below the model's
// record size.
int32_t OVDev_GetInput(int32_t model, int32_t unit, void* record, int32_t size);

// ---------------------------------------------------------------------------------------
// Every model with a brightness setting at once, for the one level the plugin shows.

// The level (low 4 bits) to every unit of OV-R1, OV-R8, OV-B8, OV-S8, OV-GTW, OV-RDU and
// OV-APC, in that order and in index order. As with SetBrightness, an unplugged unit is
// sent nothing and shows the level when it comes back. Returns the number of units it was
// queued for.
int32_t OVDev_SetBrightnessAll(int32_t level);
// Reads the level of the first present unit of the first of OV-B8, OV-S8, OV-RDU, OV-GTW
// and OV-APC that has one: OVDEV_OK, OVDEV_READ_FAILED (that unit did not answer; no other
// is asked) or OVDEV_NOT_PRESENT (none of them has a unit). The level is untouched unless
// the result is OVDEV_OK.
int32_t OVDev_GetFirstBrightness(uint16_t* level);
