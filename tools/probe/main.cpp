// xpov-probe: checks real Ovrilo modules outside X-Plane, through the plugin's own device
// layer. For users setting up their modules (permissions, vendor id, wiring).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/codecs.h"
#include "device/hid/hid.h"
#include "device/models.h"
#include "device/ovdev.h"
#include "device/registry.h"
#include "udev_rule.h"

namespace {

using xpov::device::kModelCount;
using xpov::device::kModels;
using xpov::device::ModelInfo;

// Commands typed in a terminal are turned into calls on the device layer, and the results into
// messages and an exit code. The entry point checks the model and unit number first, so the
// command functions can use them as table indexes. Those that touch modules open the layer, read
// or write through it, and close it again, and closing also sends any queued reports. The exit
// code is 0 on success, 1 when a module is missing or reports an error, and 2 for bad arguments.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: xpov-probe <command> [arguments]\n"
               "\n"
               "Finds Ovrilo modules through the same device layer as the XPOV plugin.\n"
               "\n"
               "commands:\n"
               "  list                                 every recognised module: model, unit\n"
               "                                       index, device node, port, ids\n"
               "  watch [seconds]                      print decoded input, for that long or\n"
               "                                       until Ctrl-C\n"
               "  leds <model> <unit> <hex>            set a module's LEDs, e.g. leds B8 0 0f\n"
               "  display <model> <unit> <n> <text>    write display n (R1/R8: 1 label,\n"
               "                                       2 numbers; RDU 1-2; APC 1-5)\n"
               "  brightness <model> <unit> <level>    0 to 15\n"
               "  udev-rule                            print the udev rule for these modules\n"
               "  --help                               this text\n"
               "\n"
               "<model> is a model name such as OV-B8 (or B8); <unit> counts from 0 as in list.\n"
               "Vendor id setting: 0x%04x\n",
               OVDEV_VENDOR_ID);
}

// "OV-B8", "ovb8", "B8" all name the OV-B8.
const ModelInfo* ParseModel(const std::string& text) {
  // Separators go and letters become capitals before the leading OV is cut, so "ov-b8" becomes
  // OVB8 and then B8. Both sides of the comparison pass through this, so the spelling in the model
  // table does not matter either.
  auto squash = [](std::string s) {
    std::string out;
    for (char c : s) {
      if (c == '-' || c == '_' || c == ' ') continue;
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (out.rfind("OV", 0) == 0) out = out.substr(2);
    return out;
  };
  for (const ModelInfo& m : kModels)
    if (squash(m.name) == squash(text)) return &m;
  return nullptr;
}

bool ParseInt(const char* text, int base, long& value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would make a good number
  // look bad.
  errno = 0;
  value = std::strtol(text, &end, base);
  // The text must hold a number and nothing after it: "12x" fails because end stops at the x, and
  // an empty text because end never moves. In base 16 a leading 0x is accepted too.
  return errno == 0 && end != text && *end == '\0';
}

int Report(const ModelInfo& m, int unit, int32_t code) {
  // Turns a device layer code into the exit status, 0 for success and 1 for everything else, with
  // the reason printed to stderr.
  switch (code) {
    case OVDEV_OK:
      return 0;
    case OVDEV_BAD_INDEX:
      // Units count from 0, so a model with 4 slots has units 0 to 3.
      std::fprintf(stderr, "%s has units 0 to %d only\n", m.name, m.slots - 1);
      break;
    case OVDEV_NOT_PRESENT:
      std::fprintf(stderr, "no %s unit %d is connected (see: xpov-probe list)\n", m.name, unit);
      break;
    case OVDEV_READ_FAILED:
      std::fprintf(stderr, "%s unit %d did not answer the feature request\n", m.name, unit);
      break;
    default:
      std::fprintf(stderr, "%s unit %d: error %d\n", m.name, unit, code);
      break;
  }
  return 1;
}

// Where udev reads rules from, the administrator's folder first.
constexpr const char* kRuleFolders[] = {"/etc/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                        "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};

std::string InstalledRule() {
  for (const char* folder : kRuleFolders) {
    const std::string path = std::string(folder) + "/" + xpov::probe::kUdevRuleFile;
    // Being able to open the file for reading is the whole test: its content is not looked at, and
    // a file this user may not read counts as not installed. The first folder that has it wins.
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      std::fclose(f);
      return path;
    }
  }
  return {};
}

// What to check when nothing answers, from the most likely cause to the least.
void PrintNoModuleHints(const std::vector<xpov::hid::DeviceInfo>& all) {
  const char* rule = xpov::probe::kUdevRuleFile;
  const std::string installed = InstalledRule();
  std::printf(
      "What to check, in this order:\n"
      "  1. The cable: each module plugged straight into this computer or into a hub with its\n"
      "     own power supply; unplug it and plug it in again.\n");
  // An empty path means no rule was found, so the install commands are shown. Otherwise the user
  // is told which vendor id to look for in the rule, as only the file's presence was checked.
  if (installed.empty()) {
    std::printf(
        "  2. The udev rule, which lets you open the modules without root: it is not installed.\n"
        "       xpov-probe udev-rule | sudo tee /etc/udev/rules.d/%s\n"
        "       sudo udevadm control --reload-rules && sudo udevadm trigger\n"
        "     then plug the modules in again.\n",
        rule);
  } else {
    std::printf("  2. The udev rule: installed as %s; it must name vendor %04x\n"
                "     (compare with: xpov-probe udev-rule).\n",
                installed.c_str(), OVDEV_VENDOR_ID);
  }
  std::printf(
      "  3. The vendor id setting: this build looks for 0x%04x (the build setting\n"
      "     XPOV_VENDOR_ID). Modules with another id need a build for it:\n"
      "       cmake --preset default -DXPOV_VENDOR_ID=0x<id>\n",
      OVDEV_VENDOR_ID);
  // Listing whatever is visible helps tell a module with another vendor id from one the computer
  // does not see at all.
  if (all.empty()) {
    std::printf("     No HID device of any vendor is visible here.\n");
  } else {
    std::printf("     HID devices visible here (vendor:product):");
    for (const auto& info : all) std::printf(" %04x:%04x", info.vendorId, info.productId);
    std::printf("\n");
  }
  std::printf(
      "  4. The kernel's messages: run  sudo dmesg | grep -i -e usb -e hid  and plug a module\n"
      "     in. Look for \"New USB device found, idVendor=%04x\" and a line with \"hidraw\"\n"
      "     for it. No line at all: the cable or the port. A USB line but no hidraw: the\n"
      "     kernel has no HID driver for it (hid-generic, CONFIG_HIDRAW).\n",
      OVDEV_VENDOR_ID);
}

int List() {
  OVDev_Open(nullptr);
  xpov::device::Layer& layer = xpov::device::TheLayer();
  // This list covers HID devices of every vendor, while the layer's tables hold only units of
  // known models. The difference between the two gives the lines for unknown products and the
  // count of other devices.
  std::vector<xpov::hid::DeviceInfo> all = layer.backend->enumerate();
  std::printf("Backend: %s. Vendor id setting: 0x%04x.\n", layer.backend->name(),
              OVDEV_VENDOR_ID);
  int found = 0, unopened = 0;
  {
    // The lock is held for the whole walk, because each unit pointer is still used after it is
    // loaded from the table.
    std::lock_guard<std::mutex> lock(layer.lifecycle);
    for (int row = 0; row < kModelCount; ++row) {
      for (int slot = 0; slot < kModels[row].slots; ++slot) {
        xpov::device::UnitDriver* d = layer.tables[row][slot].load();
        // A null entry is a slot with no unit. The row is the model and the slot is the unit
        // number that the other commands take.
        if (d == nullptr) continue;
        std::string path = d->path(), identity = d->identity();
        // The path links the two lists. A unit whose path is not in the system's list keeps the
        // identity its driver reports.
        for (const auto& info : all)
          if (info.path == path) identity = info.identity;  // as the system spells it
        bool open = d->hasWorkingHandle();
        std::printf("%-8s unit %-2d %-14s %-32s %04x:%04x%s\n", kModels[row].name, slot,
                    path.c_str(), identity.c_str(), OVDEV_VENDOR_ID, kModels[row].productId,
                    open ? "" : "  (cannot be opened)");
        // A unit that cannot be opened still counts as found. The user then gets the line about
        // the udev rule at the end instead of the long list of checks for missing modules.
        ++found;
        if (!open) ++unopened;
      }
    }
  }
  int strangers = 0;
  for (const auto& info : all) {
    if (info.vendorId != OVDEV_VENDOR_ID) {
      ++strangers;
    } else if (xpov::device::ModelRowOfProduct(info.productId) < 0) {
      std::printf("%-8s        %-14s %-32s %04x:%04x  (vendor matches, unknown product id)\n",
                  "?", info.path.c_str(), info.identity.c_str(), info.vendorId,
                  info.productId);
    }
  }
  if (found == 0) {
    std::printf("No Ovrilo modules found (vendor id 0x%04x).\n", OVDEV_VENDOR_ID);
    PrintNoModuleHints(all);
  } else {
    std::printf("%d module%s.\n", found, found == 1 ? "" : "s");
    if (strangers > 0)
      std::printf("%d other HID device%s (other vendor ids) not shown.\n", strangers,
                  strangers == 1 ? "" : "s");
  }
  if (unopened > 0)
    std::printf("Modules that cannot be opened need the udev rule %s: see xpov-probe udev-rule.\n",
                xpov::probe::kUdevRuleFile);
  OVDev_CloseAll();
  return 0;
}

// Keeps lines whole when the input callback prints while Watch is writing its opening text.
std::mutex g_printMutex;

int32_t PrintInput(int32_t model, int32_t unit, const void* data) {
  const int row = xpov::device::ModelRowOfCode(model);
  const char* name = row >= 0 ? kModels[row].name : "?";
  // Only the low 16 bits are the unit number shown: 0x10002 prints as unit 2.
  unit &= 0xFFFF;
  char text[160];
  // The model decides how the data is read, so for an unknown model the data is left alone and
  // only the code is printed.
  if (row >= 0)
    xpov::device::DescribeInput(kModels[row], data, text, sizeof text);
  else
    std::snprintf(text, sizeof text, "(model %d)", model);
  // The text is built in a local buffer first, so the lock covers nothing but the output.
  std::lock_guard<std::mutex> lock(g_printMutex);
  std::printf("%s unit %d: %s\n", name, unit, text);
  // Without the flush, input would sit in the buffer when the output goes to a pipe or a file.
  std::fflush(stdout);
  return 0;
}

// The handler only sets this flag, since printing or taking a lock is not allowed inside a signal
// handler. Watch checks it between sleeps and does the closing itself.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int ConnectedModules() {
  xpov::device::Layer& layer = xpov::device::TheLayer();
  std::lock_guard<std::mutex> lock(layer.lifecycle);
  int n = 0;
  for (int row = 0; row < kModelCount; ++row)
    for (int slot = 0; slot < kModels[row].slots; ++slot)
      if (layer.tables[row][slot].load() != nullptr) ++n;
  return n;
}

int Watch(int argc, char** argv) {
  // The value -1 stands for no time limit, which is why a negative number from the user is refused
  // below.
  long seconds = -1;
  // argc includes the program name and the command, so 3 means one argument. ParseInt runs only
  // when there is one to read.
  if (argc > 3 || (argc == 3 && (!ParseInt(argv[2], 10, seconds) || seconds < 0))) {
    std::fprintf(stderr, "xpov-probe: watch takes one number of seconds, not '%s'\n",
                 argc == 3 ? argv[2] : "more words");
    return 2;
  }
  // The handlers go in before the layer is opened, so a Ctrl-C during opening also ends through
  // the loop and CloseAll.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  OVDev_Open(nullptr);
  OVDev_SetInputCallback(PrintInput);
  // Counted before the print lock is taken, so this thread never holds the lifecycle lock and the
  // print lock together.
  const int modules = ConnectedModules();
  {
    std::lock_guard<std::mutex> lock(g_printMutex);
    std::printf("Waiting for input from %d module%s", modules, modules == 1 ? "" : "s");
    if (seconds >= 0)
      std::printf(" for %ld second%s (Ctrl-C ends it sooner).\n", seconds, seconds == 1 ? "" : "s");
    else
      std::printf(" until Ctrl-C.\n");
    if (modules == 0)
      std::printf("No module is connected now; one plugged in while watching is shown too\n"
                  "(xpov-probe list says what to check).\n");
    std::fflush(stdout);
  }
  // Each round sleeps a tenth of a second, so 5 seconds are 50 rounds and 0 ends at once. Short
  // sleeps also mean that Ctrl-C is noticed within about that time.
  for (long tenths = 0; !g_stop && (seconds < 0 || tenths < seconds * 10); ++tenths)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  OVDev_CloseAll();
  std::printf("Stopped watching.\n");
  return 0;
}

// Runs one Set operation on an open layer; CloseAll then sends what it queued.
template <class F>
int WithUnit(const ModelInfo& m, int unit, F&& op) {
  OVDev_Open(nullptr);
  // The code kept here is the answer of the operation itself, taken before CloseAll. The operation
  // runs before this function returns, so callers may pass lambdas that capture their locals by
  // reference.
  int rc = op();
  OVDev_CloseAll();
  return Report(m, unit, rc);
}

// Subtracting pointers gives the index only if m is the element inside kModels. ParseModel returns
// such a pointer, and a copy of a ModelInfo must not be passed here.
int Row(const ModelInfo& m) { return static_cast<int>(&m - kModels); }

int Leds(const ModelInfo& m, int unit, const char* hex) {
  long value;
  // The range is checked before the cast to one byte, which would silently cut 1ff down to ff.
  if (!ParseInt(hex, 16, value) || value < 0 || value > 0xFF) {
    std::fprintf(stderr, "leds: <hex> is one byte in hexadecimal, e.g. 0f\n");
    return 2;
  }
  // A report id of 0 marks something the model does not have. It is checked before the layer is
  // opened, so the answer needs no module connected.
  if (m.leds.id == 0) {
    std::fprintf(stderr, "%s has no LEDs the plugin drives\n", m.name);
    return 2;
  }
  const auto leds = static_cast<uint8_t>(value);
  return WithUnit(m, unit, [&] { return xpov::device::SendLeds(Row(m), unit, leds); });
}

int Display(const ModelInfo& m, int unit, const char* which, const char* text) {
  if (m.displays[0].id == 0) {
    std::fprintf(stderr, "%s has no displays\n", m.name);
    return 2;
  }
  long n;
  // The bounds come first so that n - 1 is a valid index when the id is read. Display 2 looks at
  // entry 1, but SendDisplay is given the number as typed, counting from 1.
  if (!ParseInt(which, 10, n) || n < 1 || n > xpov::device::kMaxDisplays ||
      m.displays[n - 1].id == 0) {
    std::fprintf(stderr, "%s has no display %s\n", m.name, which);
    return 2;
  }
  const int display = static_cast<int>(n);
  return WithUnit(m, unit,
                  [&] { return xpov::device::SendDisplay(Row(m), unit, display, text); });
}

int Brightness(const ModelInfo& m, int unit, const char* levelText) {
  long level;
  if (!ParseInt(levelText, 10, level) || level < 0 || level > 15) {
    std::fprintf(stderr, "brightness: <level> is 0 to 15\n");
    return 2;
  }
  if (m.brightness.id == 0) {
    std::fprintf(stderr, "%s has no brightness setting\n", m.name);
    return 2;
  }
  const int row = Row(m);
  OVDev_Open(nullptr);
  // SetBrightness answers 0 for a unit that is not there, so look first.
  xpov::device::UnitDriver* d = xpov::device::TheLayer().tables[row][unit].load();
  const bool present = d != nullptr && d->present();
  int32_t rc = present ? xpov::device::SendBrightness(row, unit, static_cast<int32_t>(level))
                       : OVDEV_NOT_PRESENT;
  OVDev_CloseAll();  // sends the queued report
  // Only models with a way to read the level back get the second step, and only after the write
  // was accepted.
  if (rc == OVDEV_OK && m.brightness.readOrder != 0) {
    uint16_t back = 0;
    // The first session had to be closed to send the level, so reading back needs a new one.
    // Reading before that close could return the old level.
    OVDev_Open(nullptr);
    // This replaces the result of the write, so a failed read-back makes the command exit with 1.
    rc = xpov::device::ReadBrightness(row, unit, &back);
    OVDev_CloseAll();
    if (rc == OVDEV_OK) std::printf("%s unit %d reads back brightness %u\n", m.name, unit, back);
  }
  return Report(m, unit, rc);
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first because argv[1] cannot be compared when no command was given. That
  // case prints the help to stderr and exits with 2, while asking for help prints to stdout and
  // exits with 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "list") return List();
  if (command == "watch") return Watch(argc, argv);
  if (command == "udev-rule") {
    // The rule covers every known model and opens no device, so it can be printed before any
    // module is usable. Only the rule goes to stdout, ready to be piped into a file.
    std::vector<uint16_t> products;
    for (const ModelInfo& m : kModels) products.push_back(m.productId);
    std::fputs(xpov::probe::UdevRules(OVDEV_VENDOR_ID, products).c_str(), stdout);
    return 0;
  }
  // display takes one word more than the others: program, command, model, unit, number and text
  // make 6. A text with spaces must be quoted in the shell to count as one.
  const int needed = command == "display" ? 6 : 5;
  if ((command == "leds" || command == "display" || command == "brightness") && argc == needed) {
    const ModelInfo* m = ParseModel(argv[2]);
    if (m == nullptr) {
      std::fprintf(stderr, "unknown model %s\n", argv[2]);
      return 2;
    }
    long unit;
    // The number is checked as a long before it is narrowed to int, and this is the check that
    // later table lookups rely on.
    if (!ParseInt(argv[3], 10, unit) || unit < 0 || unit >= m->slots) {
      std::fprintf(stderr, "%s has units 0 to %d\n", m->name, m->slots - 1);
      return 2;
    }
    const int u = static_cast<int>(unit);
    if (command == "leds") return Leds(*m, u, argv[4]);
    if (command == "display") return Display(*m, u, argv[4], argv[5]);
    return Brightness(*m, u, argv[4]);
  }
  // A known command gets here only with the wrong number of arguments, so it gets its own message
  // instead of being called unknown.
  if (command == "leds" || command == "display" || command == "brightness")
    std::fprintf(stderr, "xpov-probe: wrong number of arguments for %s\n\n", command.c_str());
  else
    std::fprintf(stderr, "xpov-probe: unknown command '%s'\n\n", command.c_str());
  Usage(stderr);
  return 2;
}
