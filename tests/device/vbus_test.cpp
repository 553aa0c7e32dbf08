// The layer on the simulated host's virtual bus: the backend is chosen at every open, and
// units, reports, input and hot-plug cross the C table.
#include <gtest/gtest.h>

#include <xpsim/vbus.h>

#include "device/hid/backend_select.h"
#include "device/ovdev.h"
#include "events.h"

namespace xpov::testing {
namespace {

// Drives the device layer through its C functions against modules simulated on a virtual bus, and
// checks both ends. Output goes from a Set call over the bus to the module, whose state is then
// polled through xpsim; input starts at the module and comes back through the callback into
// EventLog. The bus, the open units and the event log outlive a single test, so the fixture resets
// the bus and log before each test and closes the layer after it. Each test plugs its modules
// first, then opens the layer, and registers the callback before it causes any input.
class VirtualBus : public ::testing::Test {
 protected:
  void SetUp() override {
    hid::SetBackendForTesting(nullptr);
    xpsim::ResetBus();
    xpsim::SetVirtualBusOffered(true);
    EventLog::instance().clear();
  }
  void TearDown() override {
    // The layer lets go of its units while the bus still has them; resetting first would pull
    // modules out from under open units.
    OVDev_CloseAll();
    // A test can end with the bus withdrawn, for instance when it stops halfway, and the setting
    // would carry over into whatever runs next in the process.
    xpsim::SetVirtualBusOffered(true);
    xpsim::ResetBus();
  }
};

// The module stays plugged throughout and nothing is closed between the opens, so the count going
// 1, 0, 1 can come only from each open looking again at what is offered.
TEST_F(VirtualBus, ChosenAtEveryOpen) {
  xpsim::Plug("OV-B8");
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 1);
  xpsim::SetVirtualBusOffered(false);  // the platform's HID serves: no modules on it here
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 0);
  xpsim::SetVirtualBusOffered(true);
  OVDev_Open(nullptr);
  EXPECT_EQ(OVDev_B8_Count(), 1);
}

TEST_F(VirtualBus, ReportsInputAndHotplugCrossTheBus) {
  const std::string b8 = xpsim::Plug("OV-B8");
  const std::string apc = xpsim::Plug("OV-APC");
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);
  // Fatal, because the display calls below address APC unit 0.
  ASSERT_EQ(OVDev_APC_Count(), 1);
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x5A), OVDEV_OK);
  EXPECT_EQ(OVDev_APC_SetDisplay4(0, "ALT"), OVDEV_OK);
  // OVDEV_OK does not prove that the module has the report yet, so its own state is polled instead
  // of read once.
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Leds(b8) == 0x5A; }));
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::DisplayShows(apc, "4", "ALT"); }));

  xpsim::Press(b8, 3);
  ASSERT_TRUE(EventLog::instance().waitFor(1));
  auto event = EventLog::instance().events()[0];
  EXPECT_EQ(event.model, OVDEV_MODEL_B8);
  // Button n is bit n-1 of the record: button 3 gives 1 << 2 = 0x04.
  EXPECT_EQ(event.record, std::vector<uint8_t>{0x04});

  xpsim::Unplug(b8);
  EXPECT_TRUE(xpsim::WaitFor([] { return OVDev_B8_Count() == 0; }));
  EXPECT_EQ(OVDev_B8_SetLeds(0, 0x0F), OVDEV_NOT_PRESENT);  // remembered for its return
  // Taken while the unit is out and still showing 0x5A as its last accepted value, so a higher
  // count later proves that a report was sent after the replug.
  const int before = xpsim::ReportCount(b8, 2);
  xpsim::Replug(b8);
  EXPECT_TRUE(xpsim::WaitFor([] { return OVDev_B8_Count() == 1; }));
  EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::ReportCount(b8, 2) > before; }));
  // Read once without polling, since the wait above has already seen a new report. 0x0F rather
  // than 0x5A shows that the value set during the absence was the one restored.
  EXPECT_EQ(xpsim::Leds(b8), 0x0F);
}

}  // namespace
}  // namespace xpov::testing

namespace xpov::testing {
namespace {

// One unit of every model on the bus: everything the operations write arrives decoded at
// the module, and every model's input reaches the callback as its record.
struct EveryModelCase {
  const char* model;
  int32_t code;
  // A plain function pointer, so the lambdas cannot capture; they address unit 0, which holds
  // because one unit of each model is plugged.
  void (*write)();                                      // the unit's Set operations
  std::vector<std::pair<const char*, const char*>> displays;  // display, text shown
  int leds;                                             // -1: the model has none
  int brightness;                                       // -1: none; else level set
  uint16_t (*readBrightness)();                         // null: no Get operation
  void (*drive)(const std::string& unit);               // one input
  // Compared whole, so length counts too. Turns are signed 16-bit values, low byte first: -3 is
  // 0xFFFD, stored as FD FF. APC button 9 is bit 8 of its button word, hence the final bytes 00
  // 01.
  std::vector<uint8_t> record;                          // what the callback must see
};

uint16_t Level(int32_t (*get)(int32_t, uint16_t*)) {
  // 0xFFFF stands for failure. It lies above every level in the table, so a failed Get, or one
  // that writes nothing, cannot match.
  uint16_t level = 0xFFFF;
  return get(0, &level) == OVDEV_OK ? level : 0xFFFF;
}

TEST_F(VirtualBus, EveryModelWritesAndReadsThroughTheBus) {
  // The last row packs two signed 4-bit turns into each byte, high half first: 0x7F becomes 7 and
  // -1, 0x08 becomes 0 and -8. Its last four bytes arrive in reverse order, 1 2 3 4 as 4 3 2 1.
  // The leading 1 of a raw report does not appear in the record.
  const EveryModelCase cases[] = {
      {"OV-R1", OVDEV_MODEL_R1,
       [] {
         OVDev_R1_SetAlphaDisplay(0, "COM1");
         OVDev_R1_SetNumericDisplay(0, "118.50");
         OVDev_R1_SetBrightness(0, 9);
       },
       {{"alpha", "COM1"}, {"numeric", "118.50"}}, -1, 9, nullptr,
       [](const std::string& u) { xpsim::Turn(u, "2", -3); }, {0, 0, 0xFD, 0xFF}},
      {"OV-R8", OVDEV_MODEL_R8,
       [] {
         OVDev_R8_SetAlphaDisplay(0, "NAV2");
         OVDev_R8_SetNumericDisplay(0, "108.000");
         OVDev_R8_SetBrightness(0, 4);
       },
       {{"alpha", "NAV2"}, {"numeric", "108.000"}}, -1, 4, nullptr,
       [](const std::string& u) { xpsim::Turn(u, "1", 2); }, {2, 0, 0, 0, 0}},
      {"OV-B8", OVDEV_MODEL_B8,
       [] {
         OVDev_B8_SetLeds(0, 0xA5);
         OVDev_B8_SetBrightness(0, 7);
       },
       {}, 0xA5, 7, [] { return Level(OVDev_B8_GetBrightness); },
       [](const std::string& u) { xpsim::Press(u, 8); }, {0x80}},
      {"OV-S8", OVDEV_MODEL_S8,
       [] {
         OVDev_S8_SetLeds(0, 0x3C);
         OVDev_S8_SetBrightness(0, 12);
       },
       {}, 0x3C, 12, [] { return Level(OVDev_S8_GetBrightness); },
       [](const std::string& u) { xpsim::SetSwitch(u, 2, true); }, {0x02}},
      {"OV-KB12", OVDEV_MODEL_KB12, [] { OVDev_KB12_SetLeds(0, 0x81); }, {}, 0x81, -1, nullptr,
       [](const std::string& u) { xpsim::Turn(u, "C", 5); }, {0, 0, 0, 0, 5, 0, 0, 0, 0}},
      {"OV-GTW", OVDEV_MODEL_GTW,
       [] {
         // The row therefore expects 0xF0 | 0x03 = 0xF3 at the module, not the value passed in.
         OVDev_GTW_SetLeds(0, 0xF0);  // the two gear-light bits are always sent set
         OVDev_GTW_SetBrightness(0, 3);
       },
       {}, 0xF3, 3, [] { return Level(OVDev_GTW_GetBrightness); },
       [](const std::string& u) { xpsim::Turn(u, "wheel", -1); }, {0xFF, 0xFF, 0}},
      {"OV-RDU", OVDEV_MODEL_RDU,
       [] {
         OVDev_RDU_SetDisplay1(0, "122.80");
         OVDev_RDU_SetDisplay2(0, "121.50");
         OVDev_RDU_SetLeds(0, 0x03);
         OVDev_RDU_SetBrightness(0, 10);
       },
       {{"1", "122.80"}, {"2", "121.50"}}, 0x03, 10, [] { return Level(OVDev_RDU_GetBrightness); },
       [](const std::string& u) { xpsim::Turn(u, "2", 4); }, {0, 0, 4, 0, 0}},
      {"OV-APC", OVDEV_MODEL_APC,
       [] {
         OVDev_APC_SetDisplay1(0, "090");
         OVDev_APC_SetDisplay2(0, "12.5");
         OVDev_APC_SetDisplay3(0, "250");
         OVDev_APC_SetDisplay4(0, "-1500");
         OVDev_APC_SetDisplay5(0, "ALT");
         OVDev_APC_SetLeds(0, 0x42);
         OVDev_APC_SetBrightness(0, 15);
       },
       {{"1", "090"}, {"2", "12.5"}, {"3", "250"}, {"4", "-1500"}, {"5", "ALT"}}, 0x42, 15,
       [] { return Level(OVDev_APC_GetBrightness); },
       [](const std::string& u) { xpsim::Press(u, 9); },
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
      {"OV-TL6", OVDEV_MODEL_TL6, [] {}, {}, -1, -1, nullptr,
       [](const std::string& u) { xpsim::SetLever(u, 'C', 200); }, {0, 0, 200, 0, 0, 0, 0}},
      {"OV-TRX", OVDEV_MODEL_TRX, [] {}, {}, -1, -1, nullptr,
       [](const std::string& u) { xpsim::SendRaw(u, {1, 0x05, 0x81}); }, {5, 0, 0x81}},
      {"OV-U100", OVDEV_MODEL_U100, [] {}, {}, -1, -1, nullptr,
       [](const std::string& u) { xpsim::SendRaw(u, {1, 0x7F, 0x08, 0x00, 1, 2, 3, 4}); },
       {7, 0, 0xFF, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0, 0, 4, 3, 2, 1}},
  };
  std::vector<std::string> units;
  // units[i] belongs to cases[i]; the loop below relies on the two staying in step.
  for (const EveryModelCase& c : cases) units.push_back(xpsim::Plug(c.model));
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(&EventLog::Callback);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const EveryModelCase& c = cases[i];
    const std::string& unit = units[i];
    SCOPED_TRACE(c.model);
    c.write();
    for (const auto& [display, text] : c.displays)
      EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::DisplayShows(unit, display, text); }))
          << display << " shows " << xpsim::DisplayText(unit, display).value_or("nothing");
    if (c.leds >= 0) {
      EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Leds(unit) == c.leds; }));
    }
    if (c.brightness >= 0) {
      EXPECT_TRUE(xpsim::WaitFor([&] { return xpsim::Brightness(unit) == c.brightness; }));
      if (c.readBrightness) {
        // Asked only after the module has shown the level, so the Get does not race the Set.
        EXPECT_EQ(c.readBrightness(), c.brightness);
      }
    }

    // Removes the previous model's event, which would otherwise still be at index 0 and be checked
    // in place of this one.
    EventLog::instance().clear();
    c.drive(unit);
    // Fatal, since indexing an empty list would be undefined; a model whose input never arrives
    // therefore also ends the run for the models after it.
    ASSERT_TRUE(EventLog::instance().waitFor(1));
    const InputEvent event = EventLog::instance().events()[0];
    EXPECT_EQ(event.model, c.code);
    EXPECT_EQ(event.unit, 0);
    EXPECT_EQ(event.record, c.record);
  }
}

}  // namespace
}  // namespace xpov::testing
