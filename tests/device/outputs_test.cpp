// The output columns of the model table, and the brightness operations that walk them
// across every model.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "device/codecs.h"
#include "device/hid/backend_select.h"
#include "device/models.h"
#include "device/unit_driver.h"
#include "device_fixture.h"

namespace xpov::testing {
namespace {

using device::kModelCount;
using device::kModels;

// A unit remembers the newest report of each id for its return, so a row's ids must be
// distinct and small enough to be remembered, and every report must fit a Report.
TEST(ModelTable, OutputColumnsFitTheReports) {
  for (const device::ModelInfo& m : kModels) {
    SCOPED_TRACE(m.name);
    std::vector<uint8_t> ids;
    if (m.leds.id != 0) ids.push_back(m.leds.id);
    EXPECT_TRUE(m.leds.id != 0 || m.leds.alwaysSet == 0);
    if (m.brightness.id != 0) ids.push_back(m.brightness.id);
    EXPECT_TRUE(m.brightness.id != 0 || m.brightness.readOrder == 0);
    bool gap = false;
    for (const device::DisplayOutput& d : m.displays) {
      if (d.id == 0) {
        gap = true;
        continue;
      }
      EXPECT_FALSE(gap) << "display " << int{d.id} << " after an unused one";
      ids.push_back(d.id);
      const int bytes = d.glyphs == device::Glyphs::kAlpha ? 2 * d.positions : d.positions;
      EXPECT_GT(d.positions, 0);
      EXPECT_LE(1 + bytes, device::Report::kMax);
    }
    for (uint8_t id : ids) EXPECT_LT(id, device::UnitDriver::kReportIds);
    EXPECT_EQ(std::set<uint8_t>(ids.begin(), ids.end()).size(), ids.size()) << "ids repeat";
  }
}

TEST(ModelTable, BrightnessWriteAndReadOrders) {
  std::vector<int> written;
  std::vector<std::pair<int, int>> places;  // read order, row
  for (int row = 0; row < kModelCount; ++row) {
    if (kModels[row].brightness.id != 0) written.push_back(row);
    if (kModels[row].brightness.readOrder != 0)
      places.push_back({kModels[row].brightness.readOrder, row});
  }
  std::sort(places.begin(), places.end());
  std::vector<int> read;
  for (size_t k = 0; k < places.size(); ++k) {
    EXPECT_EQ(places[k].first, static_cast<int>(k) + 1) << "read orders count 1, 2, 3 ...";
    read.push_back(places[k].second);
  }
  using namespace device;
  EXPECT_EQ(written, (std::vector<int>{kRowR1, kRowR8, kRowB8, kRowS8, kRowGTW, kRowRDU, kRowAPC}));
  EXPECT_EQ(read, (std::vector<int>{kRowB8, kRowS8, kRowRDU, kRowGTW, kRowAPC}));
}

// The level each model's unit answers: distinct per model and above 15, so the layer is
// seen to hand it on whole.
uint8_t LevelOf(int row) { return static_cast<uint8_t>(0xA0 + row); }

void AnswerBrightness(FakeUnit& unit, int row, uint8_t level) {
  const uint8_t id = kModels[row].brightness.id;
  if (id != 0) unit.features[id] = {id, level};
}

struct ReadCase {
  const char* what;
  std::vector<std::pair<uint16_t, bool>> units;  // product, answers the brightness read
  int32_t code;
  uint16_t level;  // what the output holds afterwards
};

TEST(GetFirstBrightness, AsksTheFirstModelThatHasAUnit) {
  constexpr uint16_t kUntouched = 0x7777;
  std::vector<std::pair<uint16_t, bool>> everyModel;
  for (const device::ModelInfo& m : kModels) everyModel.push_back({m.productId, true});
  const ReadCase cases[] = {
      {"every model: the OV-B8", everyModel, OVDEV_OK, LevelOf(device::kRowB8)},
      {"no OV-B8: the OV-S8",
       {{OVDEV_PRODUCT_APC, true}, {OVDEV_PRODUCT_S8, true}, {OVDEV_PRODUCT_RDU, true}},
       OVDEV_OK, LevelOf(device::kRowS8)},
      {"the OV-RDU before the OV-GTW",
       {{OVDEV_PRODUCT_GTW, true}, {OVDEV_PRODUCT_RDU, true}, {OVDEV_PRODUCT_APC, true}},
       OVDEV_OK, LevelOf(device::kRowRDU)},
      {"the OV-GTW before the OV-APC", {{OVDEV_PRODUCT_APC, true}, {OVDEV_PRODUCT_GTW, true}},
       OVDEV_OK, LevelOf(device::kRowGTW)},
      {"the OV-APC alone", {{OVDEV_PRODUCT_APC, true}}, OVDEV_OK, LevelOf(device::kRowAPC)},
      {"radios and the other models are never read",
       {{OVDEV_PRODUCT_R1, true}, {OVDEV_PRODUCT_R8, true}, {OVDEV_PRODUCT_KB12, true},
        {OVDEV_PRODUCT_TL6, true}, {OVDEV_PRODUCT_TRX, true}, {OVDEV_PRODUCT_U100, true}},
       OVDEV_NOT_PRESENT, kUntouched},
      {"no unit at all", {}, OVDEV_NOT_PRESENT, kUntouched},
      {"the first model's read fails: no other is asked",
       {{OVDEV_PRODUCT_S8, true}, {OVDEV_PRODUCT_B8, false}}, OVDEV_READ_FAILED, kUntouched},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBackend fake;
    hid::SetBackendForTesting(&fake);
    int node = 0;
    for (const auto& [product, answers] : c.units) {
      auto unit = fake.add("/dev/hidraw" + std::to_string(node++), product);
      const int row = device::ModelRowOfProduct(product);
      if (answers) AnswerBrightness(*unit, row, LevelOf(row));
    }
    OVDev_Open(nullptr);
    uint16_t level = kUntouched;
    EXPECT_EQ(OVDev_GetFirstBrightness(&level), c.code);
    EXPECT_EQ(level, c.level);
    OVDev_CloseAll();
    hid::SetBackendForTesting(nullptr);
  }
}

using Brightness = DeviceLayerTest;

TEST_F(Brightness, FirstPresentUnitOfTheFamilyIsRead) {
  auto first = add(OVDEV_PRODUCT_B8);
  auto second = add(OVDEV_PRODUCT_B8);
  auto apc = add(OVDEV_PRODUCT_APC);
  AnswerBrightness(*first, device::kRowB8, 5);
  AnswerBrightness(*second, device::kRowB8, 6);
  AnswerBrightness(*apc, device::kRowAPC, 7);
  OVDev_Open(nullptr);
  using Answer = std::pair<int32_t, uint16_t>;  // result, level
  auto read = [] {
    uint16_t level = 99;
    const int32_t code = OVDev_GetFirstBrightness(&level);
    return Answer{code, level};
  };
  EXPECT_EQ(read(), (Answer{OVDEV_OK, 5}));
  ASSERT_TRUE(fake.unplug(first));  // slot 0 keeps its driver, the unit is away
  EXPECT_EQ(read(), (Answer{OVDEV_OK, 6}));
  ASSERT_TRUE(fake.unplug(second));  // a family whose units are all away has none
  EXPECT_EQ(read(), (Answer{OVDEV_OK, 7}));
  ASSERT_TRUE(fake.unplug(apc));
  EXPECT_EQ(read(), (Answer{OVDEV_NOT_PRESENT, 99}));
  ASSERT_TRUE(fake.plug(first, "/dev/hidraw7"));
  EXPECT_EQ(read(), (Answer{OVDEV_OK, 5}));
}

TEST_F(Brightness, SetAllReachesEveryUnitOfTheModelsWithABrightnessReport) {
  std::vector<std::shared_ptr<FakeUnit>> units;  // one of every model, in row order
  for (const device::ModelInfo& m : kModels) units.push_back(add(m.productId));
  auto secondB8 = add(OVDEV_PRODUCT_B8);
  EXPECT_EQ(OVDev_SetBrightnessAll(5), 0);  // nothing open
  OVDev_Open(nullptr);
  auto secondR1 = fake.add("/dev/hidraw20", OVDEV_PRODUCT_R1);  // arrives after Open
  ASSERT_TRUE(fake.plug(secondR1, "/dev/hidraw20"));
  std::shared_ptr<FakeUnit> away = units[device::kRowB8];
  ASSERT_TRUE(fake.unplug(away));

  EXPECT_EQ(OVDev_SetBrightnessAll(0x1B), 8);  // 7 models, a second R1 and B8, one B8 away
  // The unit that was away shows the level once it is back.
  ASSERT_TRUE(fake.plug(away, "/dev/hidraw21"));
  ASSERT_TRUE(away->waitUntil([](FakeUnit& u) { return !u.sent.empty(); }));
  OVDev_CloseAll();  // sends what is still queued

  for (int row = 0; row < kModelCount; ++row) {
    SCOPED_TRACE(kModels[row].name);
    std::vector<Bytes> expected;
    if (const uint8_t id = kModels[row].brightness.id; id != 0) expected.push_back({id, 0x0B});
    EXPECT_EQ(units[row]->sentReports(), expected);
  }
  EXPECT_EQ(secondB8->sentReports(), (std::vector<Bytes>{{3, 0x0B}}));
  EXPECT_EQ(secondR1->sentReports(), (std::vector<Bytes>{{6, 0x0B}}));
}

}  // namespace
}  // namespace xpov::testing
