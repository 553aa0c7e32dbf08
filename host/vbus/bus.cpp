// The virtual HID bus: the modules, the C table the plugin drives them through, and the
// test-side operations of xpsim/vbus.h. One mutex guards all of it; nothing calls out of
// the bus (the plugin's hot-plug notice) while holding it, and waits on the bus (reads,
// stalled sends) give it up while they wait.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "device/hid/vbus_abi.h"
#include "models.h"
#include "unit_view.h"
#include "xpsim/vbus.h"

namespace xpsim {
namespace vbus {
namespace {

constexpr size_t kInputQueueLimit = 256;  // a reader that stalls loses input beyond this
// Bounds only the stored reports; the counts and total go on past it.
constexpr size_t kHistoryLimit = 10000;
constexpr uint8_t kDefaultBrightness = 15;

// One unit, guarded by Bus::mu. It stays in the bus's list after being unplugged, and open handles
// share ownership, so a late Close still finds it after ResetBus has emptied the list.
struct Device {
  const ModelSpec* model = nullptr;
  std::string name;
  int ordinal = 0;  // among the units of its model, in plugging order
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool present = false;
  // Changes at every plug and unplug: a handle opened in another generation is dead.
  uint64_t generation = 0;

  // Input state and the reports waiting for a reader.
  uint8_t bits[2] = {};
  uint8_t levers[6] = {};
  std::deque<std::vector<uint8_t>> input;
  // Handles of the present generation only: PullOut sets it to zero, and closing an older handle
  // does not lower it.
  int openHandles = 0;
  int handlesHeld = 0;  // not closed yet, those of earlier plugs included
  uint64_t taken = 0;         // input reports taken by reads
  uint64_t takenAtEntry = 0;  // `taken` when a reader last came into read()
  // Reports that Inject dropped because the unit was unplugged, had no open handle or had a full
  // queue.
  int lost = 0;
  std::condition_variable cv;  // input, cancel, unplug, a reader coming back

  // GET_FEATURE answers besides the model's initial report.
  std::map<uint8_t, std::vector<uint8_t>> held;

  // What it accepted.
  std::vector<std::vector<uint8_t>> history;
  // The newest accepted report for each id, with the id itself in byte 0. Emptied by Replug, while
  // history and counts go on.
  std::map<uint8_t, std::vector<uint8_t>> last;
  std::map<uint8_t, int> counts;
  int total = 0;
  SendTrouble trouble;

  // Faults.
  int failSends = 0;  // kAlways, or how many more
  int failReads = 0;
  int stallMs = 0;
  // One shot: the send that triggers it clears it.
  bool vanishOnWrite = false;
};

// What Open hands to the plugin as an opaque pointer; Close deletes it.
struct Handle {
  std::shared_ptr<Device> dev;
  uint64_t generation = 0;
  // Never cleared again: once cancelled, a handle can no longer read.
  bool cancelled = false;
};

// Holds copies of what the callback is told, so the notifier can call out without the lock while
// the unit itself changes.
struct Notice {
  bool arrived = false;
  std::string path;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

using NotifyFn = void (*)(void* user, int arrived, const XPOVVbusDeviceInfo* info);

struct Bus {
  std::mutex mu;
  std::vector<std::shared_ptr<Device>> devices;  // in plugging order

  NotifyFn notify = nullptr;
  void* notifyUser = nullptr;
  // Filled only while a monitor is set, and emptied by the notifier thread in order.
  std::deque<Notice> notices;
  std::condition_variable noticeCv;  // a notice, or stop
  std::condition_variable idleCv;    // a notice call ended
  bool notifying = false;
  bool stopNotifier = false;
  std::thread notifier;
  // Kept apart from the thread object, which ResetBus moves away before joining, so a call can
  // still tell whether it runs on the notifier thread.
  std::thread::id notifierId;

  bool offered = true;
};

// Never destroyed: plugin threads may still be in the bus while the process exits.
Bus& TheBus() {
  static Bus* bus = new Bus;
  return *bus;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// Decimal digits only, with no sign or blanks. Nine digits at most keeps the value within int, the
// largest being 999999999. On failure out is left as it was.
bool ParseNumber(std::string_view s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// Lock held. Presence alone is not enough: a handle opened in generation 0 sees 1 after an unplug
// and 2 after a replug, so it stays dead although the unit is back.
bool Alive(const Handle& h) {
  return h.dev->present && h.generation == h.dev->generation;
}

// Delivers notices one at a time on its own thread. The bus lock is held except while waiting and
// during the callback, so the callback may use the bus itself.
void NotifierLoop(Bus& bus) {
  std::unique_lock lock(bus.mu);
  for (;;) {
    bus.noticeCv.wait(lock, [&] { return bus.stopNotifier || !bus.notices.empty(); });
    // Stopping wins over notices still queued.
    if (bus.stopNotifier) return;
    Notice n = std::move(bus.notices.front());
    bus.notices.pop_front();
    NotifyFn fn = bus.notify;
    void* user = bus.notifyUser;
    if (!fn) {
      // The popped notice may have been the last, so those waiting for an empty queue must be
      // woken even though nothing was called.
      bus.idleCv.notify_all();
      continue;
    }
    // Set before the lock is released: SetMonitor and ResetBus wait on it to be sure no callback
    // is still running.
    bus.notifying = true;
    lock.unlock();
    // Points into the local notice, so the receiver may use these strings only during the call.
    const XPOVVbusDeviceInfo info{n.path.c_str(), n.path.c_str(), n.vendorId, n.productId};
    fn(user, n.arrived ? 1 : 0, &info);
    lock.lock();
    bus.notifying = false;
    bus.idleCv.notify_all();
  }
}

// Lock held.
void PostNotice(Bus& bus, const Device& d, bool arrived) {
  // Without a monitor the event is not stored, so a monitor set later hears nothing of earlier
  // plugs and has to enumerate.
  if (!bus.notify) return;
  bus.notices.push_back({arrived, d.path, d.vendorId, d.productId});
  bus.noticeCv.notify_one();
}

// Lock held.
void PullOut(Bus& bus, Device& d, bool tell) {
  if (!d.present) return;
  d.present = false;
  ++d.generation;
  d.input.clear();
  d.openHandles = 0;
  // Whoever took the last report will not come back to read on a dead handle, so nothing is left
  // counted as being handled.
  d.takenAtEntry = d.taken;
  d.cv.notify_all();
  if (tell) PostNotice(bus, d, false);
}

// Lock held. Resolves "<model> <n>" (or "<model>.<n>", "<model>#<n>"), the n-th unit of that
// model ever plugged whatever its name, or a name.
std::shared_ptr<Device> Lookup(Bus& bus, std::string_view reference) {
  const std::string ref(reference);
  const size_t cut = ref.find_last_of(" .#");
  // The last separator splits the text, so in a model name holding a blank only the final part is
  // read as the number.
  if (cut != std::string::npos) {
    const std::string_view model = std::string_view(ref).substr(0, cut);
    const ModelSpec* m = FindModel(model);
    if (!m && Lower(model) == "hid") m = &ForeignModel();
    int n = 0;
    if (m && ParseNumber(std::string_view(ref).substr(cut + 1), n)) {
      for (auto& d : bus.devices) {
        if (d->model == m && d->ordinal == n) return d;
      }
      // Once the text reads as a model and a number, a missing unit is final; it is not tried as a
      // name.
      return nullptr;
    }
  }
  for (auto& d : bus.devices) {
    if (SameText(d->name, ref)) return d;
  }
  return nullptr;
}

std::shared_ptr<Device> Need(Bus& bus, std::string_view unit) {
  auto d = Lookup(bus, unit);
  if (!d) throw std::invalid_argument("no unit \"" + std::string(unit) + "\" on the bus");
  return d;
}

// Lock held: a present unit other than `self` on this path.
bool PathTaken(Bus& bus, const std::string& path, const Device* self) {
  for (auto& d : bus.devices) {
    if (d.get() != self && d->present && SameText(d->path, path)) return true;
  }
  return false;
}

// Lock held.
std::vector<uint8_t> BuildInput(const Device& d, int knob = -1, int count = 0) {
  const ModelSpec& m = *d.model;
  std::vector<uint8_t> r(size_t(m.inputLength), 0);
  r[0] = kInputReportId;
  for (int i = 0; i < m.bitBytes; ++i) r[size_t(m.bitsAt + i)] = d.bits[i];
  for (int i = 0; i < m.levers; ++i) r[size_t(m.leversAt + i)] = d.levers[i];
  if (knob >= 0 && m.knobKind == KnobKind::Signed8) {
    // Two's complement in one byte: a count of -3 is sent as 0xFD.
    r[size_t(m.knobAt + knob)] = uint8_t(int8_t(count));
  } else if (knob >= 0 && m.knobKind == KnobKind::Nibble) {
    // Two knobs share a byte, the even one in the high half. Knob 3 turned by -1 puts 0xF into the
    // low half of the second knob byte.
    uint8_t& b = r[size_t(m.knobAt + knob / 2)];
    const uint8_t nibble = uint8_t(count & 0x0F);
    b = knob % 2 == 0 ? uint8_t((b & 0x0F) | nibble << 4) : uint8_t((b & 0xF0) | nibble);
  }
  return r;
}

// Lock held. An input report reaches a reader only while a handle is open, as on hardware.
void Inject(Device& d, std::vector<uint8_t> report) {
  if (!d.present || d.openHandles == 0 || d.input.size() >= kInputQueueLimit) {
    ++d.lost;
    return;
  }
  d.input.push_back(std::move(report));
  d.cv.notify_all();
}

// Lock held.
std::optional<std::vector<uint8_t>> FeatureAnswer(const Device& d, uint8_t id) {
  const ModelSpec& m = *d.model;
  if (m.initialId != 0 && id == m.initialId) {
    std::vector<uint8_t> r(size_t(m.initialLength), 0);
    r[0] = id;
    // Byte 0 is the report id, so an offset of 0 means that the report carries no button bits.
    if (m.initialBitsAt > 0) {
      for (int i = 0; i < m.bitBytes; ++i) r[size_t(m.initialBitsAt + i)] = d.bits[i];
    }
    return r;
  }
  auto it = d.held.find(id);
  if (it != d.held.end()) return it->second;
  if (m.brightnessId != 0 && id == m.brightnessId) return std::vector<uint8_t>{id, kDefaultBrightness};
  return std::nullopt;
}

// Lock held. An empty queue is not enough, as the reader may still be working on the last report.
// With taken at 3 and takenAtEntry at 2, the third has been handed over but the reader has not
// come back yet. With no handle open there is nothing to wait for.
bool ConsumedLocked(const Device& d) {
  return !d.present || d.openHandles == 0 || (d.input.empty() && d.takenAtEntry == d.taken);
}

const OutputReport* OutputOf(const Device& d, OutputUse use) {
  for (int i = 0; i < d.model->outputCount; ++i) {
    if (d.model->outputs[i].use == use) return &d.model->outputs[i];
  }
  return nullptr;
}

// Throws when the model has no such output, and gives nullopt when it has one that received
// nothing since it was plugged in. Index 1 is the value, after the report id.
std::optional<uint8_t> LastByte(const Device& d, OutputUse use) {
  const OutputReport* o = OutputOf(d, use);
  if (!o) throw std::invalid_argument(d.name + " has no " + (use == OutputUse::Leds ? "LEDs" : "brightness"));
  auto it = d.last.find(o->id);
  if (it == d.last.end()) return std::nullopt;
  return it->second[1];
}

const OutputReport& NeedDisplay(const Device& d, std::string_view display) {
  const OutputReport* o = FindDisplay(*d.model, display);
  if (!o) throw std::invalid_argument(d.name + " has no display \"" + std::string(display) + "\"");
  return *o;
}

// ---- the C table ----------------------------------------------------------------------

int Enumerate(void*, void (*each)(void* user, const XPOVVbusDeviceInfo* info), void* user) {
  Bus& bus = TheBus();
  std::vector<Notice> found;
  {
    std::lock_guard lock(bus.mu);
    for (auto& d : bus.devices) {
      if (d->present) found.push_back({true, d->path, d->vendorId, d->productId});
    }
  }
  for (const Notice& n : found) {
    const XPOVVbusDeviceInfo info{n.path.c_str(), n.path.c_str(), n.vendorId, n.productId};
    if (each) each(user, &info);
  }
  return int(found.size());
}

void* Open(void*, const char* path) {
  if (!path) return nullptr;
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  for (auto& d : bus.devices) {
    if (d->present && SameText(d->path, path)) {
      ++d->openHandles;
      ++d->handlesHeld;
      // The handle is tied to the present generation and shares ownership of the unit. Several may
      // be open at once, all reading from one queue.
      return new Handle{d, d->generation};
    }
  }
  return nullptr;
}

// Frees the handle, so no Read or other call may still be using it; Cancel is the way to get a
// blocked reader out first.
void Close(void*, void* device) {
  if (!device) return;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  {
    std::lock_guard lock(bus.mu);
    Device& d = *h->dev;
    --d.handlesHeld;
    // Alive is tested first because PullOut has already zeroed the count for dead handles. When
    // the last live handle closes, unread input goes too, so the next Open starts with an empty
    // queue.
    if (Alive(*h) && --d.openHandles == 0) {
      d.input.clear();
      d.cv.notify_all();
    }
  }
  delete h;
}

int GetIds(void*, void* device, uint16_t* vendorId, uint16_t* productId) {
  if (!device) return 0;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  if (!Alive(*h)) return 0;
  if (vendorId) *vendorId = h->dev->vendorId;
  if (productId) *productId = h->dev->productId;
  return 1;
}

int InputReportLength(void*, void* device) {
  if (!device) return 0;
  return static_cast<Handle*>(device)->dev->model->inputLength;  // fixed per model
}

// Returns the number of bytes copied or one of the status codes. A cancelled handle reports that
// even when its unit is gone as well. The timeout is in milliseconds: negative waits without
// limit, 0 only polls.
int Read(void*, void* device, uint8_t* buffer, int length, int timeoutMs) {
  if (!device || !buffer || length < 1) return XPOV_VBUS_ERROR;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mu);
  Device& d = *h->dev;
  if (h->cancelled) return XPOV_VBUS_WOKEN;
  if (!Alive(*h)) return XPOV_VBUS_GONE;
  // Coming back into a read that may wait means the previous report has been handled.
  // A poll does not say so: a lever reader polls its backlog before handing on the newest.
  if (timeoutMs != 0) {
    d.takenAtEntry = d.taken;
    d.cv.notify_all();
  }
  // Also true for a cancelled or dead handle, so the causes are told apart again after the wait,
  // before the queue is touched.
  auto ready = [&] { return h->cancelled || !Alive(*h) || !d.input.empty(); };
  if (timeoutMs < 0) {
    d.cv.wait(lock, ready);
  } else if (!d.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return XPOV_VBUS_TIMEOUT;
  }
  if (h->cancelled) return XPOV_VBUS_WOKEN;
  if (!Alive(*h)) return XPOV_VBUS_GONE;
  std::vector<uint8_t> r = std::move(d.input.front());
  d.input.pop_front();
  // Now ahead of takenAtEntry, which keeps WaitInputConsumed waiting until the reader returns to a
  // read that may block.
  ++d.taken;
  // The report has left the queue, so whatever does not fit in a shorter buffer is lost.
  const int n = std::min(length, int(r.size()));
  std::memcpy(buffer, r.data(), size_t(n));
  return n;
}

void Cancel(void*, void* device) {
  if (!device) return;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  h->cancelled = true;
  // All readers of the unit share this condition variable; those on other handles wake, find their
  // own handle unchanged and wait on.
  h->dev->cv.notify_all();
}

// Returns 1 if the module took the report, otherwise 0. Faults apply in a fixed order before the
// report is looked at: stall, vanish, then failure. A send that fails by fault is therefore not in
// the history and not counted as refused.
int SendFeature(void*, void* device, const uint8_t* report, int length) {
  if (!device || !report || length < 1) return 0;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mu);
  Device& d = *h->dev;
  if (!Alive(*h)) return 0;
  if (d.stallMs > 0) {
    // The bus lock is given up while the sender waits; pulling the unit out ends the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(d.stallMs);
    // The predicate tests only the handle's life, so input arriving or a Cancel wakes the sender
    // without shortening its stall.
    d.cv.wait_until(lock, until, [&] { return !Alive(*h); });
    if (!Alive(*h)) return 0;
  }
  if (d.vanishOnWrite) {
    d.vanishOnWrite = false;
    ++d.trouble.failedByFault;
    PullOut(bus, d, true);
    return 0;
  }
  if (d.failSends != 0) {
    // Only a positive count runs down: with 2, two sends fail and the third is judged normally. A
    // negative one stays and fails every send.
    if (d.failSends > 0) --d.failSends;
    ++d.trouble.failedByFault;
    return 0;
  }
  std::vector<uint8_t> r(report, report + length);
  const OutputReport* o = FindOutput(*d.model, r[0]);
  // The length must match the model's exactly, id byte included; a shorter or longer report is
  // refused.
  if (!o || o->length != length) {
    // Not a report this module has: a real one would stall the request.
    ++d.trouble.refused;
    d.trouble.lastRefused = r;
    return 0;
  }
  // Stored so that GetFeature reads back the brightness that was set instead of the default.
  if (o->use == OutputUse::Brightness) d.held[r[0]] = r;
  ++d.counts[r[0]];
  ++d.total;
  d.last[r[0]] = r;
  if (d.history.size() >= kHistoryLimit) d.history.erase(d.history.begin());
  d.history.push_back(std::move(r));
  return 1;
}

// The buffer works both ways: byte 0 names the wanted report on entry, then the answer overwrites
// it, cut to the length given. Returns the byte count, or -1 on failure.
int GetFeature(void*, void* device, uint8_t* report, int length) {
  if (!device || !report || length < 1) return -1;
  auto* h = static_cast<Handle*>(device);
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  Device& d = *h->dev;
  if (!Alive(*h)) return -1;
  if (d.failReads != 0) {
    if (d.failReads > 0) --d.failReads;
    return -1;
  }
  auto answer = FeatureAnswer(d, report[0]);
  if (!answer) return -1;
  const int n = std::min(length, int(answer->size()));
  std::memcpy(report, answer->data(), size_t(n));
  return n;
}

// A null callback ends the monitoring. When that returns on another thread than the notifier's, no
// callback is running, so the caller may release what user points to.
void SetMonitor(void*, NotifyFn notify, void* user) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mu);
  bus.notify = notify;
  bus.notifyUser = user;
  if (!notify) {
    bus.notices.clear();
    bus.idleCv.notify_all();
    // From inside a notice the call in progress is the caller's own.
    if (std::this_thread::get_id() != bus.notifierId) bus.idleCv.wait(lock, [&] { return !bus.notifying; });
    return;
  }
  // The thread is started with the first monitor and kept when the callback is replaced or
  // removed; only ResetBus ends it.
  if (!bus.notifier.joinable()) {
    bus.stopNotifier = false;
    // Started with the lock held, so the new thread cannot get past its first lock before
    // notifierId is set.
    bus.notifier = std::thread(NotifierLoop, std::ref(bus));
    bus.notifierId = bus.notifier.get_id();
  }
}

// Filled by position, so the order must follow the fields of XPOVVbusApi.
const XPOVVbusApi kApi = {
    XPOV_VBUS_ABI_VERSION, nullptr, Enumerate, Open,       Close,      GetIds,    InputReportLength,
    Read,                  Cancel,  SendFeature, GetFeature, SetMonitor,
};

}  // namespace

// Returns copies taken under one lock, so all units are seen at the same moment and the caller can
// work without the bus. Unplugged units are included and marked.
std::vector<UnitView> ViewUnits() {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  std::vector<UnitView> views;
  for (auto& d : bus.devices) {
    UnitView v;
    v.name = d->name;
    v.model = d->model;
    v.vendorId = d->vendorId;
    v.productId = d->productId;
    v.present = d->present;
    std::memcpy(v.bits, d->bits, sizeof v.bits);
    std::memcpy(v.levers, d->levers, sizeof v.levers);
    v.last = d->last;
    views.push_back(std::move(v));
  }
  return views;
}

}  // namespace vbus

// ---- test-side operations ---------------------------------------------------------------

using vbus::Bus;
using vbus::Device;
using vbus::TheBus;

void SetVirtualBusOffered(bool offered) {
  std::lock_guard lock(TheBus().mu);
  TheBus().offered = offered;
}

bool VirtualBusOffered() {
  std::lock_guard lock(TheBus().mu);
  return TheBus().offered;
}

// Must not be called from inside a notice, as it waits for the running one to end. The callback
// goes first, so that no new call starts during the wait.
void ResetBus() {
  Bus& bus = TheBus();
  std::thread notifier;
  {
    std::unique_lock lock(bus.mu);
    bus.notify = nullptr;
    bus.notices.clear();
    bus.idleCv.wait(lock, [&] { return !bus.notifying; });
    bus.stopNotifier = true;
    bus.noticeCv.notify_all();
    // Moved out so that the join happens without the lock, which the thread needs in order to wake
    // up and leave its loop.
    notifier = std::move(bus.notifier);
  }
  if (notifier.joinable()) notifier.join();
  std::lock_guard lock(bus.mu);
  bus.stopNotifier = false;
  bus.notifierId = {};
  // Done without notices. Handles still open turn dead before the list is emptied, and their share
  // in the unit keeps it valid until they are closed.
  for (auto& d : bus.devices) vbus::PullOut(bus, *d, false);
  bus.devices.clear();
  bus.offered = true;
}

bool WaitHotPlugDelivered(std::chrono::milliseconds timeout) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mu);
  // Inside a callback, waiting for that callback to end would never finish, so this only tells
  // whether more notices are queued.
  if (std::this_thread::get_id() == bus.notifierId) return bus.notices.empty();
  return bus.idleCv.wait_for(lock, timeout, [&] { return bus.notices.empty() && !bus.notifying; });
}

// Everything that can be refused is checked before the unit is added, so a throw leaves the bus as
// it was. Returns the name, which may have been made up here.
std::string Plug(std::string_view model, std::string path, std::string name) {
  const vbus::ModelSpec* spec = vbus::FindModel(model);
  uint16_t vendorId = XPOV_VENDOR_ID;
  uint16_t productId = spec ? spec->productId : 0;
  if (!spec && vbus::Lower(model).rfind("hid:", 0) == 0) {
    unsigned v = 0, p = 0;
    char tail = 0;
    // The extra %c catches trailing text: "HID:12ab:34cd" converts two fields and is accepted,
    // while "HID:12ab:34cdx" converts three and is refused.
    if (std::sscanf(std::string(model).c_str() + 4, "%x:%x%c", &v, &p, &tail) != 2 || v > 0xFFFF || p > 0xFFFF)
      throw std::invalid_argument("foreign device is \"HID:vvvv:pppp\" in hex, not \"" + std::string(model) + "\"");
    spec = &vbus::ForeignModel();
    vendorId = uint16_t(v);
    productId = uint16_t(p);
  }
  if (!spec) throw std::invalid_argument("no module model \"" + std::string(model) + "\"");

  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  int ordinal = 1;
  // Unplugged units count too, so a number is not given out twice before ResetBus. With two units
  // of the model known, the next one is 3.
  for (auto& d : bus.devices) ordinal += d->model == spec ? 1 : 0;
  const std::string number = std::to_string(ordinal);
  if (name.empty()) name = std::string(spec->name) + " " + number;
  else if (name.find_first_of("#./ \t") != std::string::npos || vbus::FindModel(name))
    throw std::invalid_argument("unit name \"" + name + "\" must not be a model name nor hold '.', '#', '/' or blanks");
  // Lookup also finds unplugged units, whose names stay taken because they can be plugged in
  // again.
  if (vbus::Lookup(bus, name)) throw std::invalid_argument("a unit named \"" + name + "\" is on the bus already");
  if (path.empty()) path = std::string("vbus:/") + spec->token + "-" + number;
  if (vbus::PathTaken(bus, path, nullptr)) throw std::invalid_argument("path " + path + " is in use by a plugged unit");

  auto d = std::make_shared<Device>();
  d->model = spec;
  d->name = name;
  d->ordinal = ordinal;
  d->path = path;
  d->vendorId = vendorId;
  d->productId = productId;
  d->present = true;
  bus.devices.push_back(d);
  vbus::PostNotice(bus, *d, true);
  return name;
}

// Brings back the same unit with its name, number, history and control positions. The path is
// checked before anything is changed, and the unit itself does not count as a rival for it.
void Replug(std::string_view unit, std::string path) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  if (d->present) throw std::invalid_argument(d->name + " is plugged in already");
  if (!path.empty()) {
    if (vbus::PathTaken(bus, path, d.get())) throw std::invalid_argument("path " + path + " is in use by a plugged unit");
    d->path = path;
  } else if (vbus::PathTaken(bus, d->path, d.get())) {
    throw std::invalid_argument("path " + d->path + " is in use by a plugged unit");
  }
  d->present = true;
  // Raised again although PullOut raised it already, so each stay on the bus has its own number.
  ++d->generation;
  // A module powers up dark: it shows nothing until it is sent something again. What it
  // was sent before stays in its history and counts.
  d->last.clear();
  vbus::PostNotice(bus, *d, true);
}

void Unplug(std::string_view unit) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  if (!d->present) throw std::invalid_argument(d->name + " is unplugged already");
  vbus::PullOut(bus, *d, true);
}

bool IsPlugged(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->present;
}

std::string UnitPath(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->path;
}

std::string UnitModel(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->model->name;
}

std::vector<std::string> Units() {
  std::lock_guard lock(TheBus().mu);
  std::vector<std::string> names;
  for (auto& d : TheBus().devices) names.push_back(d->name);
  return names;
}

std::optional<std::string> FindUnit(std::string_view reference) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Lookup(TheBus(), reference);
  if (!d) return std::nullopt;
  return d->name;
}

namespace {

// Stores the state and sends a report even if the bit already had that value. An unplugged unit
// keeps the new state too, though the report is lost.
void SetBit(std::string_view unit, int number, bool on) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  const int limit = 8 * d->model->bitBytes;
  if (number < 1 || number > limit)
    throw std::invalid_argument(d->name + " has " + (limit ? "buttons/switches 1 to " + std::to_string(limit) : "no buttons or switches") +
                                ", not " + std::to_string(number));
  // Numbers start at 1: number 10 is index 9, so byte 1 with mask 0x02.
  uint8_t& b = d->bits[(number - 1) / 8];
  const uint8_t mask = uint8_t(1u << ((number - 1) % 8));
  b = on ? uint8_t(b | mask) : uint8_t(b & ~mask);
  vbus::Inject(*d, vbus::BuildInput(*d));
}

}  // namespace

void Press(std::string_view unit, int button) { SetBit(unit, button, true); }
void Release(std::string_view unit, int button) { SetBit(unit, button, false); }
void SetSwitch(std::string_view unit, int number, bool on) { SetBit(unit, number, on); }

// A knob can be given by number from 1, as "wheel" on a model with a single knob, or by its letter
// in either case.
void Turn(std::string_view unit, std::string_view knob, int count) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  const vbus::ModelSpec& m = *d->model;
  int index = -1;
  int n = 0;
  if (vbus::ParseNumber(knob, n) && n >= 1 && n <= m.knobs) index = n - 1;
  if (m.knobs == 1 && vbus::SameText(knob, "wheel")) index = 0;
  if (m.knobNames && knob.size() == 1) {
    const char* at = std::strchr(m.knobNames, std::toupper(static_cast<unsigned char>(knob[0])));
    // strchr also matches the terminator when asked for a zero character; testing *at rules that
    // out.
    if (at && *at) index = int(at - m.knobNames);
  }
  if (index < 0) throw std::invalid_argument(d->name + " has no knob \"" + std::string(knob) + "\"");
  const int lo = m.knobKind == vbus::KnobKind::Nibble ? -8 : -128;
  const int hi = m.knobKind == vbus::KnobKind::Nibble ? 7 : 127;
  // A large turn is split into what one report can hold: 20 on a nibble knob goes out as 7, 7 and
  // 6. The test comes last, so a count of 0 still sends one report without movement.
  do {
    const int step = std::clamp(count, lo, hi);
    vbus::Inject(*d, vbus::BuildInput(*d, index, step));
    count -= step;
  } while (count != 0);
}

void SetLever(std::string_view unit, char lever, int position) {
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  // 'A' or 'a' is lever 0; characters before 'A' give a negative index and are refused below.
  const int index = std::toupper(static_cast<unsigned char>(lever)) - 'A';
  if (index < 0 || index >= d->model->levers) throw std::invalid_argument(d->name + " has no lever " + std::string(1, lever));
  if (position < 0 || position > 255) throw std::invalid_argument("lever positions are 0 to 255, not " + std::to_string(position));
  d->levers[index] = uint8_t(position);
  vbus::Inject(*d, vbus::BuildInput(*d));
}

// Bits count from 0 here but from 1 in SetBit, hence the + 1. The checks have their own scope
// because SetBit takes the same non-recursive mutex.
void SetLeverSwitch(std::string_view unit, int bit, bool on) {
  {
    std::lock_guard lock(TheBus().mu);
    auto d = vbus::Need(TheBus(), unit);
    if (d->model->levers == 0) throw std::invalid_argument(d->name + " has no levers");
    if (bit < 0 || bit > 7) throw std::invalid_argument("lever switch bits are 0 to 7, not " + std::to_string(bit));
  }
  SetBit(unit, bit + 1, on);
}

void SendRaw(std::string_view unit, const std::vector<uint8_t>& report) {
  if (report.empty()) throw std::invalid_argument("an input report has at least one byte");
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  // Sent as given, without changing the stored buttons and levers, so the next built report shows
  // the old state again.
  vbus::Inject(*vbus::Need(bus, unit), report);
}

void RepeatInput(std::string_view unit, int reports) {
  if (reports < 1) throw std::invalid_argument("at least one report, not " + std::to_string(reports));
  Bus& bus = TheBus();
  std::lock_guard lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  for (int i = 0; i < reports; ++i) vbus::Inject(*d, vbus::BuildInput(*d));
}

bool WaitInputConsumed(std::string_view unit, std::chrono::milliseconds timeout) {
  Bus& bus = TheBus();
  std::unique_lock lock(bus.mu);
  auto d = vbus::Need(bus, unit);
  // Read, Close and PullOut wake this wait. The shared pointer keeps the unit alive during it,
  // even if the bus is reset meanwhile.
  return d->cv.wait_for(lock, timeout, [&] { return vbus::ConsumedLocked(*d); });
}

int HandlesHeld(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->handlesHeld;
}

int InputReportsLost(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->lost;
}

std::vector<std::string> DisplayNames(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  std::vector<std::string> names;
  for (int i = 0; i < d->model->outputCount; ++i) {
    if (d->model->outputs[i].display) names.push_back(d->model->outputs[i].display);
  }
  return names;
}

std::optional<std::string> DisplayText(std::string_view unit, std::string_view display) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  const vbus::OutputReport& o = vbus::NeedDisplay(*d, display);
  auto it = d->last.find(o.id);
  if (it == d->last.end()) return std::nullopt;
  // Skips the report id; the display's data starts at byte 1.
  return DecodeDisplay(o.kind, it->second.data() + 1, o.positions);
}

bool DisplayShows(std::string_view unit, std::string_view display, std::string_view text) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  const vbus::OutputReport& o = vbus::NeedDisplay(*d, display);
  auto it = d->last.find(o.id);
  if (it == d->last.end()) return false;
  // Compares encoded bytes and not decoded text, so any text that encodes to the same bytes counts
  // as shown.
  const std::vector<uint8_t> want = EncodeDisplay(o.kind, text, o.positions);
  return std::equal(want.begin(), want.end(), it->second.begin() + 1, it->second.end());
}

std::optional<uint8_t> Leds(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::LastByte(*vbus::Need(TheBus(), unit), vbus::OutputUse::Leds);
}

std::optional<int> Brightness(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  auto b = vbus::LastByte(*vbus::Need(TheBus(), unit), vbus::OutputUse::Brightness);
  if (!b) return std::nullopt;
  return int(*b);
}

std::optional<std::vector<uint8_t>> LastReport(std::string_view unit, int id) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  // Checked before the cast, which would turn 256 into 0 and answer for another report.
  if (id < 0 || id > 255) return std::nullopt;
  auto it = d->last.find(uint8_t(id));
  if (it == d->last.end()) return std::nullopt;
  return it->second;
}

// Counts accepted reports since the unit was first plugged in, including those that the history
// has dropped.
int ReportCount(std::string_view unit, int id) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  if (id == kAllReports) return d->total;
  if (id < 0 || id > 255) return 0;
  auto it = d->counts.find(uint8_t(id));
  return it == d->counts.end() ? 0 : it->second;
}

std::vector<std::vector<uint8_t>> ReportHistory(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->history;
}

SendTrouble SendTroubles(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  return vbus::Need(TheBus(), unit)->trouble;
}

std::string DescribeUnit(std::string_view unit) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  std::string s = d->name + " at " + d->path + (d->present ? ", plugged" : ", unplugged") + ", " +
                  std::to_string(d->openHandles) + " handle(s) open, " + std::to_string(d->total) + " report(s) received";
  if (d->trouble.failedByFault) s += ", " + std::to_string(d->trouble.failedByFault) + " failed by fault";
  if (d->trouble.refused)
    s += ", " + std::to_string(d->trouble.refused) + " refused (last: " + HexBytes(d->trouble.lastRefused) + ")";
  return s;
}

void SetFeatureReport(std::string_view unit, const std::vector<uint8_t>& report) {
  if (report.empty()) throw std::invalid_argument("a feature report has at least its id byte");
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  // Refused because FeatureAnswer builds this report from the controls before it looks at stored
  // answers, so a stored one would never be seen.
  if (d->model->initialId != 0 && report[0] == d->model->initialId)
    throw std::invalid_argument("report " + std::to_string(report[0]) + " of " + d->name + " follows its controls");
  // For the brightness id this holds until the next accepted brightness report replaces it.
  d->held[report[0]] = report;
}

namespace {
template <typename F>
void WithDevice(std::string_view unit, F f) {
  std::lock_guard lock(TheBus().mu);
  auto d = vbus::Need(TheBus(), unit);
  f(*d);
  d->cv.notify_all();
}
}  // namespace

void FailSends(std::string_view unit, int count) {
  // 0 switches the fault off, and any negative count means every send.
  WithDevice(unit, [&](Device& d) { d.failSends = count < 0 ? kAlways : count; });
}
void FailFeatureReads(std::string_view unit, int count) {
  WithDevice(unit, [&](Device& d) { d.failReads = count < 0 ? kAlways : count; });
}
void StallSends(std::string_view unit, int milliseconds) {
  // Read when a send begins; one already stalling keeps its deadline.
  WithDevice(unit, [&](Device& d) { d.stallMs = std::max(0, milliseconds); });
}
void VanishOnWrite(std::string_view unit) {
  WithDevice(unit, [&](Device& d) { d.vanishOnWrite = true; });
}
void ClearFaults(std::string_view unit) {
  WithDevice(unit, [&](Device& d) {
    d.failSends = d.failReads = d.stallMs = 0;
    d.vanishOnWrite = false;
  });
}

// Polls every 5 ms with no bus lock held, so the condition may call the functions above. It is
// tried once more after the deadline, so a change that came just in time is not missed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace xpsim

// The function below must carry the very name the plugin looks up; this ties the two together when
// compiling.
static_assert(std::string_view(XPOV_VBUS_ENTRY) == "XPOVSim_VirtualHidBus");

// What the plugin looks up by name; null when the host does not offer the bus.
extern "C" __attribute__((visibility("default"))) const XPOVVbusApi* XPOVSim_VirtualHidBus(void) {
  return xpsim::VirtualBusOffered() ? &xpsim::vbus::kApi : nullptr;
}
