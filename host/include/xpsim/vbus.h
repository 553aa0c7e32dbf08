// Test-side face of the simulated host's virtual HID bus: plug and unplug virtual Ovrilo
// modules, work their controls, and look at what the plugin sent them. The plugin sees the
// same modules through the C table behind XPOV_VBUS_ENTRY (src/device/hid/vbus_abi.h).
//
// Units are named "<model> <n>" ("OV-B8 1" is the first OV-B8 ever plugged); "OV-B8.1" and
// "OV-B8#1" say the same, and a unit plugged with a name of its own answers to that name too.
// Every function taking a unit accepts any of these. Mistakes by the caller (an
// unknown unit, model, button, knob or display) throw std::invalid_argument; the scenario
// steps turn that into a failed step.
//
// Input reports built here carry report id 1 in byte 0; the module's values follow at the
// positions its model uses. A report built while no handle of the unit is open is lost, as on
// real hardware, but the state it carries (button bits, lever positions) stays and is what
// the unit's initial feature report answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef XPSIM_API
#define XPSIM_API __attribute__((visibility("default")))
#endif

namespace xpsim {

// How long "eventually" checks and input hand-overs wait, in real time.
inline constexpr std::chrono::milliseconds kBusWait{2000};
// Report id of every input report the virtual modules send.
inline constexpr uint8_t kInputReportId = 1;
// A count that means "every one from now on" for the fault setters.
inline constexpr int kAlways = -1;
// ReportCount over every report id.
inline constexpr int kAllReports = -1;

// Whether the host offers the bus at all (xpov-sim --no-vbus withdraws it, so the plugin
// falls back to the platform's HID). Offered by default.
XPSIM_API void SetVirtualBusOffered(bool offered);
XPSIM_API bool VirtualBusOffered();

// Removes every unit (without removal notices), stops the monitor and offers the bus again.
// For tests between cases; not while a plugin is using the bus.
XPSIM_API void ResetBus();

// ---- Units ----------------------------------------------------------------------------
// Model names: "OV-R1", "OV-B8", "OV-S8", "OV-GTW", "OV-RDU", "OV-APC", "OV-KB12", "OV-R8",
// "OV-TL6", "OV-TRX", "OV-U100" (case and the dash do not matter). "HID:vvvv:pppp" (hex) plugs
// a device of another kind with that vendor and product id, which sends and accepts nothing.
//
// Plugs a new unit and returns its name (the given name, else "<model> <n>"). The default
// path is "vbus:/<token>-<n>" (e.g. "vbus:/ovb8-1"); its identity is its path. Throws when the
// path is held by a unit that is plugged in.
XPSIM_API std::string Plug(std::string_view model, std::string path = {}, std::string name = {});
// Plugs an unplugged unit in again, on its old path or on the one given. Its switch and
// lever positions and the record of what it was sent survive, but it comes back dark, as
// a module does at power-up: nothing shows until it is sent something again.
XPSIM_API void Replug(std::string_view unit, std::string path = {});
// Pulls the unit out: blocked reads return gone, its handles stop working, opens fail.
XPSIM_API void Unplug(std::string_view unit);
XPSIM_API bool IsPlugged(std::string_view unit);
// Waits until every arrival and removal notice posted so far has been delivered to the
// monitor and its call has returned (true at once when no monitor is set).
XPSIM_API bool WaitHotPlugDelivered(std::chrono::milliseconds timeout = kBusWait);
XPSIM_API std::string UnitPath(std::string_view unit);
XPSIM_API std::string UnitModel(std::string_view unit);
XPSIM_API std::vector<std::string> Units();  // in plugging order
// Resolves a unit reference to the unit's name; nullopt when there is no such unit.
XPSIM_API std::optional<std::string> FindUnit(std::string_view reference);

// ---- Input ----------------------------------------------------------------------------
// Buttons and switches are numbered from 1 (button 1 is bit 0 of the model's button byte;
// on the OV-APC buttons 9 to 16 are the second button byte). Each call sends one report.
XPSIM_API void Press(std::string_view unit, int button);
XPSIM_API void Release(std::string_view unit, int button);
XPSIM_API void SetSwitch(std::string_view unit, int number, bool on);
// Knobs are "1".."n"; the OV-KB12's also "A".."D", the OV-GTW's trim wheel "wheel" or "1".
// A count beyond what one report carries (-128..127, the OV-U100's -8..7) is sent as several.
XPSIM_API void Turn(std::string_view unit, std::string_view knob, int count);
// OV-TL6: lever 'A'..'F' to 0..255; lever switch bits 0..3 of its switch byte.
XPSIM_API void SetLever(std::string_view unit, char lever, int position);
XPSIM_API void SetLeverSwitch(std::string_view unit, int bit, bool on);
// Sends these bytes as one input report, as they are (short or long reports included).
XPSIM_API void SendRaw(std::string_view unit, const std::vector<uint8_t>& report);
// Sends the unit's present buttons, switches and levers again, in this many reports (no knob
// counts), as a module does while a control is held: a held OV-GTW flap switch acts once per
// report.
XPSIM_API void RepeatInput(std::string_view unit, int reports);
// Waits until every input report sent so far was taken by a reader that then came back into
// a read that may wait (so the plugin has handled it; a poll for more does not count). True at once when the unit has no open handle.
XPSIM_API bool WaitInputConsumed(std::string_view unit, std::chrono::milliseconds timeout = kBusWait);
// Handles opened on the unit and not closed yet, also those opened before an unplug.
XPSIM_API int HandlesHeld(std::string_view unit);
// Input reports lost because no handle was open or the unit's input queue was full.
XPSIM_API int InputReportsLost(std::string_view unit);

// ---- What the unit was sent -----------------------------------------------------------
// Display names: OV-R1 and OV-R8 "alpha" and "numeric" (or "1", "2"), OV-RDU "1", "2",
// OV-APC "1".."5". Texts are decoded from the glyphs: a set decimal point gives a "." after
// its character, blank positions at the end are dropped. nullopt when nothing was sent.
XPSIM_API std::vector<std::string> DisplayNames(std::string_view unit);
XPSIM_API std::optional<std::string> DisplayText(std::string_view unit, std::string_view display);
// True when the display's last report carries exactly the glyphs of this text, which is how
// texts are compared (so "S" and "5", or "com1" and "COM1", match where the glyphs agree).
XPSIM_API bool DisplayShows(std::string_view unit, std::string_view display, std::string_view text);
XPSIM_API std::optional<uint8_t> Leds(std::string_view unit);
XPSIM_API std::optional<int> Brightness(std::string_view unit);
// The last report received with this id, report id byte included.
XPSIM_API std::optional<std::vector<uint8_t>> LastReport(std::string_view unit, int id);
// How many reports with this id (kAllReports: any id) the unit received and accepted.
XPSIM_API int ReportCount(std::string_view unit, int id);
XPSIM_API std::vector<std::vector<uint8_t>> ReportHistory(std::string_view unit);
// Sends the unit refused: failed by a fault, or not one of its model's reports (unknown id or
// wrong length), the last refused report, and sends that failed because the unit was gone.
struct SendTrouble {
  int failedByFault = 0;
  int refused = 0;
  std::vector<uint8_t> lastRefused;
};
XPSIM_API SendTrouble SendTroubles(std::string_view unit);
// One line describing what the unit holds (for failure messages).
XPSIM_API std::string DescribeUnit(std::string_view unit);

// Replaces the answer to GET_FEATURE for this report's id (byte 0), e.g. a brightness level
// set at the module itself. The initial report of the model is rebuilt from the input state
// and cannot be replaced.
XPSIM_API void SetFeatureReport(std::string_view unit, const std::vector<uint8_t>& report);

// ---- Faults ---------------------------------------------------------------------------
XPSIM_API void FailSends(std::string_view unit, int count = kAlways);
XPSIM_API void FailFeatureReads(std::string_view unit, int count = kAlways);
// Every send first takes this long on the sending thread (0 ends it); the unit going away
// ends the wait and fails the send.
XPSIM_API void StallSends(std::string_view unit, int milliseconds);
// The next send fails and the unit disappears during it.
XPSIM_API void VanishOnWrite(std::string_view unit);
XPSIM_API void ClearFaults(std::string_view unit);

// Polls the condition until it holds or the timeout passes; returns its last value.
XPSIM_API bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kBusWait);

// ---- Display glyphs -------------------------------------------------------------------
// The modules' display kinds: 16-bit alphanumeric glyphs (OV-R1/OV-R8 label), seven-segment
// glyphs left to right (OV-RDU; OV-APC, where a lone "." lights just the point) and
// seven-segment glyphs right to left that show digits only (OV-R1/OV-R8 frequency).
enum class DisplayKind { Alpha, Segments, SegmentsApc, SegmentsReversed };
// Glyph bytes as they sit in the report after the id; positions = glyphs (not bytes).
XPSIM_API std::string DecodeDisplay(DisplayKind kind, const uint8_t* glyphs, int positions);
XPSIM_API std::vector<uint8_t> EncodeDisplay(DisplayKind kind, std::string_view text, int positions);

// "0A 1b" or "0a1b" to bytes; false on anything that is not pairs of hex digits.
XPSIM_API bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes);
XPSIM_API std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace xpsim
