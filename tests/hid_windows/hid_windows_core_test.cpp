#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/hid/hid_windows.h"

namespace xpov::hid::win {
namespace {

constexpr uint16_t kOurs = 0x3C6F;
constexpr char kGuid[] = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::string PathOf(const std::string& instance) { return "\\\\?\\hid#" + instance + kGuid; }

// One of our modules as the system shows it, in a port unless told otherwise.
Interface Module(const std::string& instance, const std::string& location,
                 uint16_t product = 0x20) {
  Interface f;
  f.path = PathOf(instance);
  f.parentLocation = location;
  f.vendorId = kOurs;
  f.productId = product;
  f.capsRead = true;
  f.inputLength = 9;
  return f;
}

Interface Foreign(const std::string& instance, uint16_t vendor) {
  Interface f = Module(instance, "");
  f.vendorId = vendor;
  return f;
}

constexpr char kPort2[] = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
constexpr char kPort3[] = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)";

TEST(WindowsHidPaths, InstanceIdOfInterfacePath) {
  struct Case {
    std::string path;
    std::string instance;
  };
  const Case cases[] = {
      {PathOf("vid_3c6f&pid_0010#7&1a2b3c4d&0&0000"), "HID\\VID_3C6F&PID_0010\\7&1A2B3C4D&0&0000"},
      // Notices spell it in upper case, and \\.\ names the same namespace.
      {"\\\\?\\HID#VID_3C6F&PID_0010#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}",
       "HID\\VID_3C6F&PID_0010\\7&1A2B3C4D&0&0000"},
      {"\\\\.\\hid#vid_3c6f&pid_0010&mi_01&col02#8&2f&0&0001#{x}",
       "HID\\VID_3C6F&PID_0010&MI_01&COL02\\8&2F&0&0001"},
      {"hid#vid_3c6f&pid_0010#7&1a2b#{x}", ""},              // no \\?\ prefix
      {"\\\\?\\hid#vid_3c6f&pid_0010#7&1a2b", ""},           // no interface class
      {"\\\\?\\hid#vid_3c6f&pid_0010#{x}", ""},              // no instance part
      {"\\\\?\\#vid_3c6f#7&1a2b#{x}", ""},                   // no enumerator
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(InstanceIdOfPath(c.path), c.instance) << c.path;
}

// The same rules as on Linux: where the unit is plugged in names it, else what the
// system calls the device.
TEST(WindowsHidPaths, UnitIdentity) {
  struct Case {
    const char* what;
    Interface found;
    std::string identity;
  };
  Interface portString = Module("vid_3c6f&pid_0020#7&1a&0&0000", "");
  portString.parentPort = "Port_#0003.Hub_#0002";
  Interface noPath = Module("x", "");
  noPath.path = "\\\\?\\odd";
  const Case cases[] = {
      {"location path", Module("vid_3c6f&pid_0020#7&1a&0&0000", "pciroot(0)#pci(1400)#usb(3)"),
       "PCIROOT(0)#PCI(1400)#USB(3)"},
      {"location string when there is no path", portString, "PORT_#0003.HUB_#0002"},
      {"interface and collection kept apart",
       Module("vid_3c6f&pid_0020&mi_01&col02#8&2f&0&0001", kPort3), std::string(kPort3) + "&MI_01&COL02"},
      {"no location: the instance", Module("vid_3c6f&pid_0020#7&1a&0&0000", ""),
       "HID\\VID_3C6F&PID_0020\\7&1A&0&0000"},
      {"not even an instance: the path", noPath, "\\\\?\\ODD"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitIdentity(c.found), c.identity) << c.what;
}

TEST(WindowsHidPaths, NoticesErrorsAndCaps) {
  EXPECT_EQ(NoticeOf(0x8000, 5), Notice::kArrival);
  EXPECT_EQ(NoticeOf(0x8004, 5), Notice::kRemoval);
  EXPECT_EQ(NoticeOf(0x8000, 2), Notice::kNone);  // a volume, not an interface
  EXPECT_EQ(NoticeOf(0x8001, 5), Notice::kNone);  // query remove: nothing has happened yet
  EXPECT_EQ(NoticeOf(0x0007, 5), Notice::kNone);  // devnodes changed

  for (unsigned long gone : {2ul, 6ul, 31ul, 995ul, 1167ul, 1617ul}) EXPECT_TRUE(ErrorMeansGone(gone)) << gone;
  for (unsigned long other : {0ul, 5ul, 87ul, 1784ul}) EXPECT_FALSE(ErrorMeansGone(other)) << other;

  EXPECT_EQ(CapsProblem(true, 9), nullptr);
  EXPECT_NE(CapsProblem(false, 9), nullptr);
  EXPECT_NE(CapsProblem(true, 0), nullptr);
}

TEST(WindowsHidPaths, WideStrings) {
  const std::string folder = "D:\\Flugsimulatoren\\X-Plane 12 \xC3\x9C" "bung\\\xF0\x9F\x9B\xA9";
  const std::u16string wide = Utf16(folder);
  EXPECT_EQ(wide.size(), folder.size() - 1 - 3 + 1);  // Ü in one unit, the plane in two
  EXPECT_EQ(Utf8(wide), folder);
  EXPECT_EQ(Utf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");  // lone surrogate
  EXPECT_EQ(Utf16("a\xC3"), u"a\xFFFD");                // cut short
  EXPECT_EQ(Utf16("\xFF" "b"), u"\xFFFD" "b");
}

std::vector<std::string> Paths(const std::vector<DeviceInfo>& list) {
  std::vector<std::string> paths;
  for (const DeviceInfo& d : list) paths.push_back(d.path);
  return paths;
}

TEST(WindowsHidTracker, OffersOnlyUsableModulesOfOurs) {
  Tracker tracker(kOurs);
  const Interface b8 = Module("vid_3c6f&pid_0020#7&1a&0&0000", kPort3);
  Interface noCaps = Module("vid_3c6f&pid_0010#7&2b&0&0000", kPort2, 0x10);
  noCaps.capsRead = false;
  Interface longPath = Module("vid_3c6f&pid_0030#7&" + std::string(260, 'a'), kPort2, 0x30);
  Interface vanished = Module("vid_3c6f&pid_0040#7&3c&0&0000", "", 0x40);
  vanished.probe = Probe::kVanished;
  Interface foreignVanished = Foreign("vid_046d&pid_c52b#7&4d&0&0000", 0);
  foreignVanished.probe = Probe::kVanished;
  const std::vector<Interface> found = {
      Foreign("vid_845e&pid_0001#0&0000&0&0", 0x845E),  // Wine's own mouse and keyboard
      Foreign("vid_845e&pid_0002#0&0000&0&0", 0x845E),
      b8, noCaps, longPath, vanished, foreignVanished};

  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<DeviceInfo> list = tracker.listed(found, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "\\\\?\\HID#VID_3C6F&PID_0020#7&1A&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}");
    EXPECT_EQ(list[0].identity, kPort3);
    EXPECT_EQ(list[0].vendorId, kOurs);
    EXPECT_EQ(list[0].productId, 0x20);
    // One line for each of our three that cannot be used, the first time only.
    const std::vector<std::string> lines = tracker.takeLines();
    if (pass == 1) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("3c6f:0010"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("capabilities"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("more than 259"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("went away"), std::string::npos) << lines[2];
  }
  // A path of exactly 259 characters is kept whole.
  EXPECT_TRUE(tracker.pathUsable(std::string(kMaxPathLength, 'p')));
  EXPECT_FALSE(tracker.pathUsable(std::string(kMaxPathLength + 1, 'p')));
  EXPECT_EQ(tracker.takeLines().size(), 1u);
}

TEST(WindowsHidTracker, AccessDeniedToldOncePerModule) {
  Tracker tracker(kOurs);
  const std::string path = PathOf("vid_3c6f&pid_0060#7&1a&0&0000");
  const std::string line = tracker.accessDenied(path, kOurs, 0x60);
  EXPECT_NE(line.find("3c6f:0060"), std::string::npos) << line;
  EXPECT_NE(line.find("access denied"), std::string::npos) << line;
  EXPECT_NE(line.find(path), std::string::npos) << line;
  EXPECT_EQ(tracker.accessDenied(path, kOurs, 0x60), "");
  EXPECT_NE(tracker.accessDenied(PathOf("vid_3c6f&pid_0060#7&2b&0&0000"), kOurs, 0x60), "");
  EXPECT_EQ(tracker.accessDenied(PathOf("vid_046d&pid_c52b#7&3c&0&0000"), 0x046D, 0xC52B), "");
}

// Without a serial number Windows names the device after its port, so a replug into the
// same port gives the same path; a unit with a serial keeps its path in any port. Either
// way the identity follows the port.
TEST(WindowsHidTracker, IdentityFollowsThePort) {
  Tracker tracker(kOurs);
  Interface unit = Module("vid_3c6f&pid_0020#serial42", kPort3);
  ASSERT_EQ(tracker.listed({unit}, true).size(), 1u);
  DeviceInfo notice;
  ASSERT_TRUE(tracker.removed(unit.path, notice));
  EXPECT_EQ(notice.identity, kPort3);

  unit.parentLocation = kPort2;  // the same unit in another port
  ASSERT_TRUE(tracker.arrived(unit, notice));
  EXPECT_EQ(notice.identity, kPort2);
  ASSERT_TRUE(tracker.removed(unit.path, notice));
  unit.parentLocation = kPort3;  // and back
  ASSERT_TRUE(tracker.arrived(unit, notice));
  EXPECT_EQ(notice.identity, kPort3);
}

TEST(WindowsHidTracker, SharedLocationsStayDistinct) {
  Tracker tracker(kOurs);
  // Both report the same place (a hub that gives no port), two units all the same.
  const std::vector<Interface> found = {Module("vid_3c6f&pid_0020#7&1a&0&0000", "HUB"),
                                        Module("vid_3c6f&pid_0020#7&2b&0&0000", "HUB")};
  const std::vector<DeviceInfo> list = tracker.listed(found, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].identity, "HUB");
  EXPECT_NE(list[1].identity, list[0].identity);
  const std::vector<DeviceInfo> again = tracker.listed(found, false);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].identity, list[0].identity);
  EXPECT_EQ(again[1].identity, list[1].identity);
}

TEST(WindowsHidTracker, NoticesMatchWhatWasOffered) {
  Tracker tracker(kOurs);
  const Interface a = Module("vid_3c6f&pid_0020#7&1a&0&0000", kPort3);
  const Interface b = Module("vid_3c6f&pid_0010#7&2b&0&0000", kPort2, 0x10);
  ASSERT_EQ(tracker.listed({a}, true).size(), 1u);
  DeviceInfo notice;

  // Listed already (its notice comes late), in any spelling: nothing new.
  Interface late = a;
  late.path = "\\\\?\\HID#VID_3C6F&PID_0020#7&1A&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
  EXPECT_FALSE(tracker.arrived(late, notice));
  EXPECT_FALSE(tracker.arrived(Foreign("vid_845e&pid_0001#0&0000&0&0", 0x845E), notice));
  EXPECT_FALSE(tracker.removed(PathOf("vid_845e&pid_0001#0&0000&0&0"), notice));

  ASSERT_TRUE(tracker.arrived(b, notice));
  EXPECT_EQ(notice.productId, 0x10);
  EXPECT_EQ(notice.identity, kPort2);

  ASSERT_TRUE(tracker.removed(late.path, notice));
  EXPECT_EQ(notice.path, late.path);
  EXPECT_EQ(notice.identity, kPort3);
  EXPECT_EQ(notice.vendorId, 0);  // removals carry identity and path only
  EXPECT_FALSE(tracker.removed(a.path, notice));  // told once

  // A listing while notices come keeps devices that are missing from it until their
  // removal is told; without notices, or once a monitor starts, they are forgotten.
  EXPECT_EQ(Paths(tracker.listed({}, true)), std::vector<std::string>{});
  tracker.keepOnly({});
  EXPECT_FALSE(tracker.removed(b.path, notice));
  ASSERT_TRUE(tracker.arrived(b, notice));
  tracker.listed({}, false);
  EXPECT_FALSE(tracker.removed(b.path, notice));
}

TEST(WindowsHidTracker, AProblemIsToldAgainAfterAReplug) {
  Tracker tracker(kOurs);
  Interface unit = Module("vid_3c6f&pid_0020#7&1a&0&0000", kPort3);
  unit.capsRead = false;
  DeviceInfo notice;
  EXPECT_FALSE(tracker.arrived(unit, notice));
  EXPECT_FALSE(tracker.arrived(unit, notice));
  EXPECT_EQ(tracker.takeLines().size(), 2u);  // each arrival is a new plug-in
  EXPECT_TRUE(tracker.listed({unit}, true).empty());
  EXPECT_TRUE(tracker.takeLines().empty());  // but a listing is not
}

TEST(WindowsHidTracker, LinesGoToTheLog) {
  static std::vector<std::string> logged;
  logged.clear();
  SetWindowsHidLog([](const char* line) { logged.push_back(line); });
  LogLines({"XPOV: one", "XPOV: two"});
  SetWindowsHidLog(nullptr);
  EXPECT_EQ(logged, (std::vector<std::string>{"XPOV: one", "XPOV: two"}));
}

}  // namespace
}  // namespace xpov::hid::win
