// One row per module model: everything the registry, the drivers and the codecs need to
// tell the models apart.
#pragma once

#include <cstdint>

namespace xpov::device {

// How a model's queued reports reach the device.
enum class WriterKind : uint8_t {
  kNone,    // no writer thread (nothing is ever sent)
  kShared,  // through the working handle; a failed report is lost
  kOwn,     // through a handle of its own; a failed report goes back to the front
  kOwnRdu,  // as kOwn, but gives a report up after three failed attempts in a row
};

// Input decoders read fixed positions of a buffer at least inputBytes long (bytes past
// what the device delivered are zero) and write the model's input record.
using DecodeFn = void (*)(const uint8_t* report, void* record);

// How a display turns its text into glyphs.
enum class Glyphs : uint8_t {
  kAlpha,     // 16-bit alphanumeric glyphs, two bytes a position
  kApc,       // seven-segment, left to right, a lone "." lights the point
  kRdu,       // seven-segment, left to right, a lone "." is a blank position
  kReversed,  // seven-segment, first character in the last byte
};

// The reports a model is sent. An id of 0 marks an output the model does not have.
struct LedOutput {
  uint8_t id;
  uint8_t alwaysSet;  // bits sent set whatever the caller asked for
};
struct DisplayOutput {
  uint8_t id;
  uint8_t positions;
  Glyphs glyphs;
};
struct BrightnessOutput {
  uint8_t id;         // also the feature report its level is read back from
  uint8_t readOrder;  // place among the models OVDev_GetFirstBrightness asks, from 1; 0: the
                      // level is never read back
};

constexpr int kMaxDisplays = 5;

struct ModelInfo {
  int32_t code;             // model code of the callback and the controllers
  const char* token;        // settings token, e.g. "OVR1"
  const char* name;         // display name, e.g. "OV-R1"
  uint16_t productId;
  int slots;                // unit table size
  int hotplugSlots;         // slots 0 .. hotplugSlots-1 take units that arrive later
  WriterKind writer;
  bool pacedReader;         // the reader pauses after every pass (lever streams)
  uint8_t inputBytes;       // highest byte position the decoder reads, plus one
  uint8_t recordSize;       // size of the input record
  DecodeFn decode;
  uint8_t initialFeatureId;      // 0: none
  uint8_t initialFeatureLength;
  DecodeFn decodeInitialFeature;  // null: the read's contents are not kept
  LedOutput leds;
  BrightnessOutput brightness;
  DisplayOutput displays[kMaxDisplays];  // display n of the Set operations is displays[n - 1]
};

// Index of a model's row in kModels. The row order is the product id order, which is
// also the order of lookups, of shutdown and of OVDev_SetBrightnessAll.
enum ModelRow : int {
  kRowR1, kRowR8, kRowB8, kRowKB12, kRowS8, kRowGTW, kRowRDU, kRowAPC, kRowU100, kRowTRX,
  kRowTL6, kModelCount
};

extern const ModelInfo kModels[kModelCount];

constexpr int kMaxSlots = 32;
constexpr int kMaxRecord = 16;
constexpr int kMaxInputBytes = 8;

// Row of a model code or product id; -1 when none.
int ModelRowOfCode(int32_t code);
int ModelRowOfProduct(uint16_t productId);

}  // namespace xpov::device
