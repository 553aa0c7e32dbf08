/*
 * Describes the simulated module models in constant tables and looks entries up in them. A model
 * row points at its array of output reports and carries that array's length, so code that holds a
 * row needs nothing else to walk its reports. Control normally starts at FindModel, which turns a
 * typed name into a row; that row then goes to FindOutput with a report id or to FindDisplay with
 * a display name. The pointers returned refer to static data, so callers do not own them and may
 * keep them. A lookup that fails returns null.
 */
#include "models.h"

#include <cctype>
#include <string>

namespace xpsim::vbus {
namespace {

using K = DisplayKind;
using U = OutputUse;

// The lengths fit one id byte plus the data: two bytes per alpha position (1 + 4 * 2 = 9) and one
// per segment position (1 + 5 = 6).
constexpr OutputReport kR1Out[] = {
    {3, 9, U::Display, "alpha", K::Alpha, 4},
    {5, 6, U::Display, "numeric", K::SegmentsReversed, 5},
    {6, 2, U::Brightness},
};
constexpr OutputReport kR8Out[] = {
    {3, 9, U::Display, "alpha", K::Alpha, 4},
    {5, 7, U::Display, "numeric", K::SegmentsReversed, 6},
    {6, 2, U::Brightness},
};
constexpr OutputReport kPanelOut[] = {  // OV-B8, OV-S8, OV-GTW
    {2, 2, U::Leds},
    {3, 2, U::Brightness},
};
constexpr OutputReport kKb12Out[] = {
    {2, 2, U::Leds},
};
// Row order matters here: FindDisplay numbers the Display rows in the order they stand.
constexpr OutputReport kRduOut[] = {
    {3, 7, U::Display, "1", K::Segments, 6},
    {5, 7, U::Display, "2", K::Segments, 6},
    {6, 2, U::Brightness},
    {7, 2, U::Leds},
};
constexpr OutputReport kApcOut[] = {
    {3, 4, U::Display, "1", K::SegmentsApc, 3},
    {5, 4, U::Display, "2", K::SegmentsApc, 3},
    {7, 4, U::Display, "3", K::SegmentsApc, 3},
    {9, 7, U::Display, "4", K::SegmentsApc, 6},
    {11, 7, U::Display, "5", K::SegmentsApc, 6},
    {12, 2, U::Brightness},
    {13, 2, U::Leds},
};

// Fills two fields at once, outputs and outputCount. The argument must be a real array, since
// sizeof on a pointer would give a wrong count.
#define OUTS(table) table, int(sizeof(table) / sizeof(table[0]))

// A test build may add models of its own: a header that defines XPSIM_EXTRA_MODEL_SPECS as
// their rows, each followed by a comma.
#ifdef XPSIM_EXTRA_MODEL_TABLE
#include XPSIM_EXTRA_MODEL_TABLE
#endif
#ifndef XPSIM_EXTRA_MODEL_SPECS
#define XPSIM_EXTRA_MODEL_SPECS
#endif

// name, token, pid, input length, knobs (kind, count, at, names), bits (bytes, at),
// levers (count, at), initial feature (id, length, bits at), outputs, brightness id.
constexpr ModelSpec kModels[] = {
    {"OV-R1", "ovr1", 0x10, 3, KnobKind::Signed8, 2, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, OUTS(kR1Out), 6},
    {"OV-B8", "ovb8", 0x20, 2, KnobKind::None, 0, 0, nullptr, 1, 1, 0, 0, 4, 2, 1, OUTS(kPanelOut), 3},
    {"OV-S8", "ovs8", 0x30, 2, KnobKind::None, 0, 0, nullptr, 1, 1, 0, 0, 4, 2, 1, OUTS(kPanelOut), 3},
    {"OV-GTW", "ovgtw", 0x40, 3, KnobKind::Signed8, 1, 1, nullptr, 1, 2, 0, 0, 4, 2, 1, OUTS(kPanelOut), 3},
    {"OV-RDU", "ovrdu", 0x50, 4, KnobKind::Signed8, 2, 1, nullptr, 1, 3, 0, 0, 8, 4, 3, OUTS(kRduOut), 6},
    {"OV-APC", "ovapc", 0x60, 8, KnobKind::Signed8, 5, 1, nullptr, 2, 6, 0, 0, 14, 8, 6, OUTS(kApcOut), 12},
    {"OV-KB12", "ovkb12", 0x28, 6, KnobKind::Signed8, 4, 1, "ABCD", 1, 5, 0, 0, 4, 2, 1, OUTS(kKb12Out), 0},
    {"OV-R8", "ovr8", 0x18, 4, KnobKind::Signed8, 2, 1, nullptr, 1, 3, 0, 0, 0, 0, 0, OUTS(kR8Out), 6},
    {"OV-TL6", "ovtl6", 0x200, 8, KnobKind::None, 0, 0, nullptr, 1, 7, 6, 1, 0, 0, 0, nullptr, 0, 0},
    {"OV-TRX", "ovtrx", 0x70, 3, KnobKind::Signed8, 1, 1, nullptr, 1, 2, 0, 0, 5, 3, 2, nullptr, 0, 0},
    {"OV-U100", "ovu100", 0x64, 8, KnobKind::Nibble, 6, 1, nullptr, 0, 0, 0, 0, 16, 8, 0, nullptr, 0, 0},
    XPSIM_EXTRA_MODEL_SPECS
};

// Kept out of kModels, so FindModel cannot return it for the name "HID".
constexpr ModelSpec kForeign = {"HID", "hid", 0, 8, KnobKind::None, 0, 0, nullptr, 0, 0, 0, 0,
                                0, 0, 0, nullptr, 0, 0};

// Drops dashes and raises case, so "ov-b8" and "OVB8" both become "OVB8". The cast is needed
// because toupper is undefined for negative char values.
std::string Squash(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '-') out += char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

// The first match wins, so an extra row added at the end of kModels cannot replace an earlier one
// of the same name.
const ModelSpec* FindModel(std::string_view name) {
  const std::string want = Squash(name);
  for (const ModelSpec& m : kModels) {
    if (Squash(m.name) == want) return &m;
  }
  return nullptr;
}

const ModelSpec& ForeignModel() { return kForeign; }

const OutputReport* FindOutput(const ModelSpec& model, uint8_t id) {
  // Models without outputs have a null table and a count of 0, so the loop never touches the
  // pointer.
  for (int i = 0; i < model.outputCount; ++i) {
    if (model.outputs[i].id == id) return &model.outputs[i];
  }
  return nullptr;
}

const OutputReport* FindDisplay(const ModelSpec& model, std::string_view display) {
  // The radios' two displays also answer to "1" (label) and "2" (frequency).
  int number = 0;
  for (int i = 0; i < model.outputCount; ++i) {
    const OutputReport& o = model.outputs[i];
    // Skipped before counting, so LED and brightness rows do not use up a display number.
    if (o.use != OutputUse::Display) continue;
    ++number;
    if (Squash(display) == Squash(o.display) || display == std::to_string(number)) return &o;
  }
  return nullptr;
}

}  // namespace xpsim::vbus
