// The controller table against itself: a row added for a new model cannot silently take
// another's place in an order.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "controllers/model_table.h"
#include "device/models.h"

using namespace xpov;

// Token, name and sizes agree with the device table by construction (the table's
// static_asserts); what is left is how the rows are found.
TEST(ModelTable, RowsAreFoundByTheirCode) {
  const ControllerModel* rows = ControllerModels();
  for (int r = 0; r < ControllerModelCount(); ++r) {
    SCOPED_TRACE(rows[r].name);
    EXPECT_STREQ(rows[r].token, device::DeviceModel(rows[r].code).token);
    EXPECT_STREQ(ModelToken(rows[r].code), rows[r].token);
    EXPECT_EQ(FindControllerModel(rows[r].code) != nullptr, rows[r].create != nullptr);
  }
}

TEST(ModelTable, OrdersAreWholeAndUnique) {
  std::set<int> load, list, overlay;
  int withController = 0, shown = 0;
  const ControllerModel* rows = ControllerModels();
  for (int r = 0; r < ControllerModelCount(); ++r) {
    if (rows[r].create == nullptr) {
      // Zero means no place in the list, since real ranks start at 1.
      EXPECT_EQ(rows[r].listRank, 0) << rows[r].name << ": a unit without controller is never listed";
      continue;
    }
    ++withController;
    EXPECT_TRUE(load.insert(rows[r].loadRank).second) << rows[r].name;
    EXPECT_TRUE(list.insert(rows[r].listRank).second) << rows[r].name;
    // Overlay ranks are numbered separately, over labelled rows only, hence the separate count.
    if (rows[r].overlayLabel == nullptr) continue;
    ++shown;
    EXPECT_TRUE(overlay.insert(rows[r].overlayRank).second) << rows[r].name;
  }
  EXPECT_EQ(load.size(), static_cast<size_t>(withController));
  EXPECT_EQ(*load.begin(), 1);
  // Distinct ranks that start at 1 and end at the row count leave no gap: 1, 2, 4 are unique, but
  // end at 4 with three rows.
  EXPECT_EQ(*load.rbegin(), withController);
  EXPECT_EQ(list.size(), static_cast<size_t>(withController));
  EXPECT_EQ(*list.begin(), 1);
  EXPECT_EQ(*list.rbegin(), withController);
  EXPECT_EQ(*overlay.begin(), 1);
  EXPECT_EQ(*overlay.rbegin(), shown);
}

TEST(ModelTable, TokensOfModelsWithoutController) {
  EXPECT_STREQ(ModelToken(0), "NONE");
  EXPECT_STREQ(ModelToken(OVDEV_MODEL_TRX), "OVTRX");
  EXPECT_EQ(FindControllerModel(OVDEV_MODEL_TRX), nullptr);
  EXPECT_EQ(FindControllerModel(OVDEV_MODEL_U100), nullptr);
}
