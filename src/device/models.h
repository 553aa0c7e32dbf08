// One row per module model: everything the registry, the drivers and the codecs need to
// tell the models apart.
#pragma once

#include <cstdint>
#include <iterator>

#include "device/glyphs.h"
#include "device/ovdev.h"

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

// How a record reads to a person (xpov-probe): fields in order, each its label and count
// numbers from offset. A null label ends the list.
enum class FieldKind : uint8_t {
  kCount,   // int16, signed with its sign: +3
  kNumber,  // int16: -3
  kLevel,   // uint8, three wide
  kBits,    // uint8 in hex
  kWord,    // uint32 in hex
};
struct InputField {
  const char* label;
  uint8_t offset;
  uint8_t count;
  FieldKind kind;
};
constexpr int kMaxInputFields = 3;

constexpr int FieldBytes(FieldKind kind) {
  return kind == FieldKind::kWord ? 4 : kind == FieldKind::kCount || kind == FieldKind::kNumber ? 2 : 1;
}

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
  InputField fields[kMaxInputFields];
};

constexpr int kMaxSlots = 32;
constexpr int kMaxRecord = 16;
constexpr int kMaxInputBytes = 8;

// Input report decoders (ModelInfo::decode), one per model.
void DecodeR1(const uint8_t* in, void* record);
void DecodeR8(const uint8_t* in, void* record);
void DecodeB8(const uint8_t* in, void* record);
void DecodeS8(const uint8_t* in, void* record);
void DecodeKB12(const uint8_t* in, void* record);
void DecodeGTW(const uint8_t* in, void* record);
void DecodeRDU(const uint8_t* in, void* record);
void DecodeAPC(const uint8_t* in, void* record);
void DecodeTL6(const uint8_t* in, void* record);
void DecodeTRX(const uint8_t* in, void* record);
void DecodeU100(const uint8_t* in, void* record);

// Feature reports read when a driver is created; they set the initial model state.
void DecodeButtonsFeature(const uint8_t* in, void* record);  // B8, S8: byte 1
void DecodeKB12Feature(const uint8_t* in, void* record);
void DecodeGTWFeature(const uint8_t* in, void* record);
void DecodeRDUFeature(const uint8_t* in, void* record);
void DecodeAPCFeature(const uint8_t* in, void* record);

}  // namespace xpov::device

// A test build may add models of its own: a header that declares their records and
// decoders and defines XPOV_EXTRA_DEVICE_ROWS as their rows, each followed by a comma.
#ifdef XPOV_EXTRA_DEVICE
#include XPOV_EXTRA_DEVICE
#endif
#ifndef XPOV_EXTRA_DEVICE_ROWS
#define XPOV_EXTRA_DEVICE_ROWS
#endif

namespace xpov::device {

namespace models_detail {
constexpr auto kAlpha = Glyphs::kAlpha;
constexpr auto kApc = Glyphs::kApc;
constexpr auto kRdu = Glyphs::kRdu;
constexpr auto kReversed = Glyphs::kReversed;
constexpr auto kNone = WriterKind::kNone;
constexpr auto kShared = WriterKind::kShared;
constexpr auto kOwn = WriterKind::kOwn;
constexpr auto kOwnRdu = WriterKind::kOwnRdu;
constexpr auto kCount = FieldKind::kCount;
constexpr auto kNumber = FieldKind::kNumber;
constexpr auto kLevel = FieldKind::kLevel;
constexpr auto kBits = FieldKind::kBits;
constexpr auto kWord = FieldKind::kWord;
}  // namespace models_detail

// One row per model, in product id order, which is also the order of lookups, of
// shutdown and of OVDev_SetBrightnessAll.
// clang-format off
inline constexpr ModelInfo kModels[] = {
  // code             token     name       product            slots            hot-plug         writer   paced  in  rec                       decode      feature  len  feature decoder
  //   LEDs: id, always set   brightness: id, read order   displays 1 to 5: id, positions, glyphs
  //   input fields: label, offset, count, kind
#define XPOV_M models_detail::
  {OVDEV_MODEL_R1,   "OVR1",   "OV-R1",   OVDEV_PRODUCT_R1,   OVDEV_SLOTS_R1,   OVDEV_SLOTS_R1,   XPOV_M kShared, false, 3, sizeof(OVDev_R1Input),   DecodeR1,   0,  0, nullptr,
     {0,  0},                 {6,  0},                     {{3, 4, XPOV_M kAlpha}, {5, 5, XPOV_M kReversed}},
     {{"counts", 0, 2, XPOV_M kCount}}},
  {OVDEV_MODEL_R8,   "OVR8",   "OV-R8",   OVDEV_PRODUCT_R8,   OVDEV_SLOTS_R8,   OVDEV_SLOTS_R8,   XPOV_M kOwn,    false, 4, sizeof(OVDev_R8Input),   DecodeR8,   0,  0, nullptr,
     {0,  0},                 {6,  0},                     {{3, 4, XPOV_M kAlpha}, {5, 6, XPOV_M kReversed}},
     {{"counts", 0, 2, XPOV_M kCount}, {"buttons", 4, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_B8,   "OVB8",   "OV-B8",   OVDEV_PRODUCT_B8,   OVDEV_SLOTS_B8,   OVDEV_SLOTS_B8,   XPOV_M kShared, false, 2, sizeof(OVDev_B8Input),   DecodeB8,   4,  2, DecodeButtonsFeature,
     {2,  0},                 {3,  1},                     {},
     {{"buttons", 0, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_KB12, "OVKB12", "OV-KB12", OVDEV_PRODUCT_KB12, OVDEV_SLOTS_KB12, OVDEV_SLOTS_KB12, XPOV_M kShared, false, 6, sizeof(OVDev_KB12Input), DecodeKB12, 4,  2, DecodeKB12Feature,
     {2,  0},                 {0,  0},                     {},
     {{"knobs", 0, 4, XPOV_M kCount}, {"buttons", 8, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_S8,   "OVS8",   "OV-S8",   OVDEV_PRODUCT_S8,   OVDEV_SLOTS_S8,   OVDEV_SLOTS_S8,   XPOV_M kShared, false, 2, sizeof(OVDev_S8Input),   DecodeS8,   4,  2, DecodeButtonsFeature,
     {2,  0},                 {3,  2},                     {},
     {{"switches", 0, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_GTW,  "OVGTW",  "OV-GTW",  OVDEV_PRODUCT_GTW,  OVDEV_SLOTS_GTW,  OVDEV_SLOTS_GTW,  XPOV_M kOwn,    false, 3, sizeof(OVDev_GTWInput),  DecodeGTW,  4,  2, DecodeGTWFeature,
     {2,  0x03},              {3,  4},                     {},
     {{"wheel", 0, 1, XPOV_M kCount}, {"switches", 2, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_RDU,  "OVRDU",  "OV-RDU",  OVDEV_PRODUCT_RDU,  OVDEV_SLOTS_RDU,  OVDEV_SLOTS_RDU,  XPOV_M kOwnRdu, false, 4, sizeof(OVDev_RDUInput),  DecodeRDU,  8,  4, DecodeRDUFeature,
     {7,  0},                 {6,  3},                     {{3, 6, XPOV_M kRdu}, {5, 6, XPOV_M kRdu}},
     {{"outer", 0, 1, XPOV_M kCount}, {"inner", 2, 1, XPOV_M kCount}, {"buttons", 4, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_APC,  "OVAPC",  "OV-APC",  OVDEV_PRODUCT_APC,  OVDEV_SLOTS_APC,  OVDEV_SLOTS_APC,  XPOV_M kOwn,    false, 8, sizeof(OVDev_APCInput),  DecodeAPC,  14, 8, DecodeAPCFeature,
     {13, 0},                 {12, 5},                     {{3, 3, XPOV_M kApc}, {5, 3, XPOV_M kApc}, {7, 3, XPOV_M kApc}, {9, 6, XPOV_M kApc}, {11, 6, XPOV_M kApc}},
     {{"knobs", 0, 5, XPOV_M kCount}, {"buttons", 10, 2, XPOV_M kBits}}},
  {OVDEV_MODEL_U100, "OVU100", "OV-U100", OVDEV_PRODUCT_U100, OVDEV_SLOTS_U100, OVDEV_SLOTS_U100, XPOV_M kOwn,    false, 8, sizeof(OVDev_U100Input), DecodeU100, 16, 8, DecodeU100,
     {0,  0},                 {0,  0},                     {},
     {{"nibbles", 0, 6, XPOV_M kNumber}, {"value", 12, 1, XPOV_M kWord}}},
  {OVDEV_MODEL_TRX,  "OVTRX",  "OV-TRX",  OVDEV_PRODUCT_TRX,  OVDEV_SLOTS_TRX,  4,                XPOV_M kOwn,    false, 3, sizeof(OVDev_TRXInput),  DecodeTRX,  5,  3, nullptr,
     {0,  0},                 {0,  0},                     {},
     {{"value", 0, 1, XPOV_M kCount}, {"bits", 2, 1, XPOV_M kBits}}},
  {OVDEV_MODEL_TL6,  "OVTL6",  "OV-TL6",  OVDEV_PRODUCT_TL6,  OVDEV_SLOTS_TL6,  OVDEV_SLOTS_TL6,  XPOV_M kNone,   true,  8, sizeof(OVDev_TL6Input),  DecodeTL6,  0,  0, nullptr,
     {0,  0},                 {0,  0},                     {},
     {{"levers", 0, 6, XPOV_M kLevel}, {"switches", 6, 1, XPOV_M kBits}}},
  XPOV_EXTRA_DEVICE_ROWS
#undef XPOV_M
};
// clang-format on

constexpr int kModelCount = static_cast<int>(std::size(kModels));

// Rows of the nine driven models and the two read only, for the per-model operations.
enum ModelRow : int {
  kRowR1, kRowR8, kRowB8, kRowKB12, kRowS8, kRowGTW, kRowRDU, kRowAPC, kRowU100, kRowTRX,
  kRowTL6
};

// Row of a model code or product id; -1 when none.
constexpr int ModelRowOfCode(int32_t code) {
  for (int row = 0; row < kModelCount; ++row)
    if (kModels[row].code == code) return row;
  return -1;
}
constexpr int ModelRowOfProduct(uint16_t productId) {
  for (int row = 0; row < kModelCount; ++row)
    if (kModels[row].productId == productId) return row;
  return -1;
}

// What the buffers, the unit tables and the report sizes hold, for every row.
constexpr bool RowFits(const ModelInfo& m) {
  if (m.inputBytes > kMaxInputBytes || m.recordSize > kMaxRecord) return false;
  if (m.slots > kMaxSlots || m.hotplugSlots > m.slots) return false;
  if (m.initialFeatureLength > kMaxInputBytes) return false;
  if (m.initialFeatureId != 0 && m.initialFeatureLength < 2) return false;
  for (const InputField& f : m.fields) {
    if (f.label != nullptr && f.offset + f.count * FieldBytes(f.kind) > m.recordSize) return false;
  }
  for (const DisplayOutput& d : m.displays) {
    if (d.id == 0) continue;
    const int bytes = 1 + (d.glyphs == Glyphs::kAlpha ? 2 : 1) * d.positions;
    if (bytes > 16 || d.id == m.leds.id || d.id == m.brightness.id) return false;
  }
  return m.leds.id == 0 || m.leds.id != m.brightness.id;
}
constexpr bool RowsFit() {
  for (int row = 0; row < kModelCount; ++row) {
    if (!RowFits(kModels[row])) return false;
    // Codes and product ids name one row each, in product id order.
    if (ModelRowOfCode(kModels[row].code) != row) return false;
    if (ModelRowOfProduct(kModels[row].productId) != row) return false;
    if (row > 0 && kModels[row - 1].productId >= kModels[row].productId) return false;
  }
  return true;
}
static_assert(RowsFit(), "a model row does not fit the layer's buffers or repeats a code");
static_assert(ModelRowOfCode(OVDEV_MODEL_TL6) == kRowTL6 && ModelRowOfCode(OVDEV_MODEL_R1) == kRowR1 &&
              ModelRowOfCode(OVDEV_MODEL_APC) == kRowAPC && ModelRowOfCode(OVDEV_MODEL_TRX) == kRowTRX);
static_assert(ModelRowOfCode(11) == -1);

// The row of a model code; the code must have one.
constexpr const ModelInfo& DeviceModel(int32_t code) { return kModels[ModelRowOfCode(code)]; }

}  // namespace xpov::device
