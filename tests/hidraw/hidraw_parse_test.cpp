/*
 * Feeds fixed text and bytes to the parsing helpers of the hidraw backend and compares the
 * results, without opening a device or a socket. The inputs follow the backend's sources: id
 * strings and key lists from sysfs, messages from the kernel, report descriptors and node names.
 * The larger tests run through a table and label each failure with the row's text or name.
 * Malformed input has to give a defined answer, such as false, an empty string, -1, or the length
 * of the part that was whole.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "device/hid/hidraw.h"

namespace xpov::hid {
namespace {

// One id string and its expected outcome. vendor and product are compared only when ok is true, so
// the zeros in the failing rows carry no meaning.
struct HidIdCase {
  const char* text;
  bool ok;
  uint16_t vendor;
  uint16_t product;
};

// The text is bus, vendor and product in hex, separated by colons. Padding is optional, but a
// value above 0xFFFF is refused instead of being cut: 0001046D must not turn into 046D. Twelve
// digits are refused even where the value itself would fit.
TEST(HidrawParse, HidId) {
  const HidIdCase cases[] = {
      {"0003:00003C6F:00000010", true, 0x3C6F, 0x0010},
      {"0003:00003c6f:00000200", true, 0x3C6F, 0x0200},  // lower-case hex
      {"0005:0000046D:0000B01A", true, 0x046D, 0xB01A},  // bluetooth bus
      {"3:3c6f:10", true, 0x3C6F, 0x0010},               // no zero padding
      {"0003:0001046D:00000010", false, 0, 0},           // vendor wider than 16 bits
      {"0003:0000046D:00010010", false, 0, 0},           // product wider than 16 bits
      {"0003:00003C6F", false, 0, 0},                    // product missing
      {"0003:00003C6F:", false, 0, 0},
      {"0003::00000010", false, 0, 0},
      {"0003:00003C6G:00000010", false, 0, 0},           // not hex
      {"0003:00003C6F:00000010\n", false, 0, 0},         // trailing junk
      {"0003:000000003C6F:00000010", false, 0, 0},       // too many digits
      {"", false, 0, 0},
  };
  for (const HidIdCase& c : cases) {
    // No valid row expects these two values, so a parser that stored a vendor before finding the
    // product bad would be caught.
    uint16_t vendor = 0xAAAA, product = 0xBBBB;
    EXPECT_EQ(ParseHidId(c.text, vendor, product), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(vendor, c.vendor) << c.text;
      EXPECT_EQ(product, c.product) << c.text;
    } else {
      EXPECT_EQ(vendor, 0xAAAA) << "outputs untouched on failure: " << c.text;
      EXPECT_EQ(product, 0xBBBB) << c.text;
    }
  }
}

// A key must match in full from the start of a field, and its value runs up to a newline, a NUL or
// the end of the text.
TEST(HidrawParse, UeventValue) {
  const std::string file =
      "DRIVER=hid-generic\nHID_ID=0003:00003C6F:00000020\nHID_NAME=Ovrilo OV-B8\n"
      "HID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v00003C6Fp00000020\n";
  EXPECT_EQ(UeventValue(file, "HID_ID"), "0003:00003C6F:00000020");
  EXPECT_EQ(UeventValue(file, "HID_PHYS"), "usb-0000:00:14.0-2/input0");
  EXPECT_EQ(UeventValue(file, "HID_NAME"), "Ovrilo OV-B8");  // blanks kept
  // A key with an empty value and a key that is missing both give an empty string, so callers
  // cannot tell them apart.
  EXPECT_EQ(UeventValue(file, "HID_UNIQ"), "");
  EXPECT_EQ(UeventValue(file, "HID"), "");  // a key is not a prefix match
  // ID does occur inside HID_ID, but not at the start of a line, so it must not match.
  EXPECT_EQ(UeventValue(file, "ID"), "");
  EXPECT_EQ(UeventValue(file, "MISSING"), "");
  EXPECT_EQ(UeventValue("A=1", "A"), "1");  // last line without newline
  // Only the first equals sign separates key and value; later ones belong to the value.
  EXPECT_EQ(UeventValue("X=a=b\n", "X"), "a=b");
  // The length is given because construction from a plain literal would stop at the first NUL. The
  // fields take 10, 15 and 8 bytes, and with the two NULs between them that makes 35.
  const std::string nul("ACTION=add\0DEVNAME=hidraw3\0SEQNUM=7", 35);
  EXPECT_EQ(UeventValue(nul, "DEVNAME"), "hidraw3");
  EXPECT_EQ(UeventValue(nul, "SEQNUM"), "7");
}

// NUL-separated fields, as the kernel sends them.
std::string Fields(std::initializer_list<const char*> fields) {
  std::string out;
  for (const char* f : fields) {
    out += f;
    // Each field gets its own terminator, the last one too. Appending a single char is needed
    // here, since a string literal holding only a NUL would add nothing.
    out += '\0';
  }
  return out;
}

TEST(HidrawParse, KernelUevent) {
  const std::string add = Fields({
      "add@/devices/virtual/misc/uhid/0003:3C6F:0020.0001/hidraw/hidraw0", "ACTION=add",
      "DEVPATH=/devices/virtual/misc/uhid/0003:3C6F:0020.0001/hidraw/hidraw0",
      "SUBSYSTEM=hidraw", "MAJOR=245", "MINOR=0", "DEVNAME=hidraw0", "SEQNUM=1234"});
  KernelUevent ev;
  ASSERT_TRUE(ParseKernelUevent(add.data(), static_cast<int>(add.size()), ev));
  EXPECT_EQ(ev.action, "add");
  EXPECT_EQ(ev.devpath, "/devices/virtual/misc/uhid/0003:3C6F:0020.0001/hidraw/hidraw0");
  EXPECT_EQ(ev.subsystem, "hidraw");
  EXPECT_EQ(ev.devname, "hidraw0");

  // Header only: action and path come from it.
  const char bare[] = "remove@/devices/x/hidraw/hidraw4";
  // Passing one less than sizeof leaves out the terminating NUL, so the header ends at the length
  // and not at a separator. ev still holds the previous message, and the empty subsystem below
  // shows that parsing clears old fields.
  ASSERT_TRUE(ParseKernelUevent(bare, sizeof bare - 1, ev));
  EXPECT_EQ(ev.action, "remove");
  EXPECT_EQ(ev.devpath, "/devices/x/hidraw/hidraw4");
  EXPECT_EQ(ev.subsystem, "");

  // udevd's own messages and junk are not kernel uevents.
  const std::string udevd("libudev\0\xfe\xed\xca\xfe", 12);
  EXPECT_FALSE(ParseKernelUevent(udevd.data(), static_cast<int>(udevd.size()), ev));
  // A header needs an action in front of the @; here it is empty.
  EXPECT_FALSE(ParseKernelUevent("@/devices", 9, ev));
  EXPECT_FALSE(ParseKernelUevent("", 0, ev));
  EXPECT_FALSE(ParseKernelUevent(nullptr, 10, ev));
}

// Report descriptor fixtures. Items: 0x05 usage page, 0x09 usage, 0xA1 collection,
// 0xC0 end collection, 0x85 report id, 0x75 report size, 0x95 report count, 0x81 input,
// 0x91 output, 0xB1 feature, 0xA4 push, 0xB4 pop.
struct DescriptorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // Length in bytes as a read delivers it, with the id byte included when reports are numbered; 0
  // when the descriptor declares no input.
  int longest;
};

// Bits add up as size times count per report id, round up to whole bytes, and gain one byte for
// the id. The spread-out report has 3 + 5 + 16 + 4 = 28 bits, so 4 bytes plus the id. In the push
// case the first input is 16 x 4 bits, 8 bytes; after the pop, 8 x 2 bits add 2 more, which gives
// 11 with the id.
TEST(HidrawParse, LongestInputReport) {
  // Size and count persist until they are set again: in the row with several ids, input 2 sets
  // only a count of 5 and keeps the size of 8 bits. Multi-byte values are little-endian, so 0x00,
  // 0x01 is 256. In the last row but one the product far exceeds 32 bits, and the result must be
  // capped rather than wrap.
  const DescriptorCase cases[] = {
      {"unnumbered, two bytes",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
       2},
      {"numbered: the id byte counts",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x07, 0x81,
        0x02, 0xC0},
       8},
      {"several ids: the longest wins, features and outputs ignored",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
        0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,   // input 1: 2 bytes
        0x85, 0x02, 0x95, 0x05, 0x81, 0x02,               // input 2: 5 bytes
        0x85, 0x03, 0x95, 0x40, 0xB1, 0x02,               // feature 3: 64 bytes
        0x85, 0x04, 0x95, 0x20, 0x91, 0x02,               // output 4: 32 bytes
        0x85, 0x05, 0x95, 0x03, 0x81, 0x02,               // input 5: 3 bytes
        0xC0},
       6},
      {"one id spread over several main items, bit fields padded up",
       {0x05, 0x09, 0xA1, 0x01, 0x85, 0x02,
        0x75, 0x01, 0x95, 0x03, 0x81, 0x02,               // 3 buttons
        0x75, 0x05, 0x95, 0x01, 0x81, 0x03,               // 5 bits padding
        0x75, 0x08, 0x95, 0x02, 0x81, 0x06,               // two relative bytes
        0x75, 0x04, 0x95, 0x01, 0x81, 0x02,               // half a byte
        0xC0},
       1 + 4},
      {"push and pop restore size and count",
       {0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x10, 0x95, 0x04, 0x81, 0x02, 0xB4,
        0x81, 0x02},
       1 + 8 + 2},
      {"report count in two bytes",
       {0x75, 0x08, 0x96, 0x00, 0x01, 0x81, 0x02}, 256},
      {"long item skipped",
       {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02}, 3},
      {"features only", {0x85, 0x03, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02}, 0},
      {"truncated item: what was whole counts",
       {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x95}, 2},
      {"truncated long item", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xFE}, 2},
      {"huge counts are bounded",
       {0x77, 0xFF, 0xFF, 0xFF, 0x7F, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x02}, 16384},
      {"empty", {}, 0},
  };
  for (const DescriptorCase& c : cases) {
    EXPECT_EQ(LongestInputReport(c.bytes.data(), static_cast<int>(c.bytes.size())), c.longest)
        << c.name;
  }
  // A null pointer counts as an empty descriptor whatever length comes with it.
  EXPECT_EQ(LongestInputReport(nullptr, 10), 0);
}

// Node numbers serve as a filter as well: -1 means the name is not a hidraw node, while 0 is a
// valid number.
TEST(HidrawParse, NodeNumbersAndIdentity) {
  EXPECT_EQ(HidrawNumber("hidraw0"), 0);
  EXPECT_EQ(HidrawNumber("hidraw17"), 17);
  EXPECT_EQ(HidrawNumber("hidraw"), -1);
  EXPECT_EQ(HidrawNumber("hidraw1a"), -1);
  EXPECT_EQ(HidrawNumber("hiddev0"), -1);
  // A number too large for an int is refused; a wrapped value could collide with another node's
  // number.
  EXPECT_EQ(HidrawNumber("hidraw99999999999"), -1);
  EXPECT_EQ(UnitIdentity("usb-0000:00:14.0-2/input0", "/dev/hidraw3"),
            "usb-0000:00:14.0-2/input0");
  EXPECT_EQ(UnitIdentity("", "/dev/hidraw3"), "/dev/hidraw3");
}

TEST(HidrawParse, PermissionMessagePointsAtTheRule) {
  std::string m = PermissionMessage("/dev/hidraw5", 0x3C6F, 0x0020);
  EXPECT_NE(m.find("/dev/hidraw5"), std::string::npos) << m;
  // The ids appear in lower case and padded to four digits, the same form the udev rule uses, so
  // 0x0020 is printed as 0020.
  EXPECT_NE(m.find("3c6f:0020"), std::string::npos) << m;
  EXPECT_NE(m.find("70-xpov-ovrilo.rules"), std::string::npos) << m;
  EXPECT_NE(m.find("udevadm"), std::string::npos) << m;
}

}  // namespace
}  // namespace xpov::hid
