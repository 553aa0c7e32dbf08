/*
 * Ties together the places that name the modules' product ids: the device table, the fixed list
 * below, the generated udev rules and the packaged rule file. The generator is first checked line
 * by line against the fixed list, then its output for the table is compared with the packaged file
 * byte for byte. That last test finds the file through XPOV_SOURCE_DIR and fails if the variable
 * is not set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "device/models.h"
#include "udev_rule.h"

namespace xpov::probe {
namespace {

// Every product id the modules use.
const std::vector<uint16_t> kProductIds = {0x10, 0x18, 0x20, 0x28, 0x30, 0x40,
                                           0x50, 0x60, 0x64, 0x70, 0x200};

std::vector<uint16_t> TableProducts() {
  std::vector<uint16_t> ids;
  for (const device::ModelInfo& m : device::kModels) ids.push_back(m.productId);
  return ids;
}

TEST(UdevRule, CoversEveryModelOfTheDeviceTable) {
  std::vector<uint16_t> table = TableProducts();
  // Compared as sets, so neither the order nor a product id shared by two models matters.
  EXPECT_EQ(std::set<uint16_t>(table.begin(), table.end()),
            std::set<uint16_t>(kProductIds.begin(), kProductIds.end()));
}

TEST(UdevRule, OneUaccessLinePerProductInLowerCaseHex) {
  std::string rules = UdevRules(0x3C6F, kProductIds);
  std::istringstream in(rules);
  std::regex line(
      R"re(KERNEL=="hidraw\*", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
  std::set<unsigned> products;
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::smatch m;
    // The whole line has to match, so any rule line of another form fails the test instead of
    // being passed over.
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    EXPECT_EQ(m[1].str(), "3c6f");
    products.insert(static_cast<unsigned>(std::stoul(m[2].str(), nullptr, 16)));
  }
  // Equality catches a missing product as well as an extra one.
  EXPECT_EQ(products, std::set<unsigned>(kProductIds.begin(), kProductIds.end()));
  // Sorts before the rule that turns the tag into the seated user's access.
  EXPECT_LT(std::string(kUdevRuleFile), std::string("73-seat-late.rules"));
}

TEST(UdevRule, ShippedFileIsTheGeneratedOne) {
  const char* src = std::getenv("XPOV_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::ifstream in(std::string(src) + "/packaging/" + kUdevRuleFile);
  ASSERT_TRUE(in) << "packaging/" << kUdevRuleFile;
  std::stringstream shipped;
  shipped << in.rdbuf();
  EXPECT_EQ(shipped.str(), UdevRules(0x3C6F, TableProducts()))
      << "regenerate with: xpov-probe udev-rule > packaging/" << kUdevRuleFile;
}

}  // namespace
}  // namespace xpov::probe
