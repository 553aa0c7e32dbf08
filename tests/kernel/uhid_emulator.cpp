/*
 * Emulates HID modules by feeding events to /dev/uhid, so the kernel builds real hidraw nodes for
 * them. Plug creates the device and starts a thread in Serve, which answers the kernel's feature
 * requests until unplug signals the eventfd; Serve then destroys the device and closes its
 * descriptor. Tests steer and inspect a module from their own thread, sharing the recorded
 * reports, feature contents and counters with Serve under one mutex. Since the kernel makes the
 * node in its own time, callers get its path from node(), which polls sysfs.
 */
#include "uhid_emulator.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace xpov::testing {

// Lengths include the report id byte. Code 11 is absent, so a model code is not an index into this
// table. The static vector is built once and never changes, which keeps the pointers from
// FindModel valid.
const std::vector<ModelLayout>& Models() {
  static const std::vector<ModelLayout> models = {
      {1, "OV-R1", 0x10, 3, {{3, 9}, {5, 6}, {6, 2}}},
      {2, "OV-B8", 0x20, 2, {{2, 2}, {3, 2}, {4, 2}}},
      {3, "OV-S8", 0x30, 2, {{2, 2}, {3, 2}, {4, 2}}},
      {4, "OV-GTW", 0x40, 3, {{2, 2}, {3, 2}, {4, 2}}},
      {5, "OV-RDU", 0x50, 4, {{3, 7}, {5, 7}, {6, 2}, {7, 2}, {8, 4}}},
      {6, "OV-APC", 0x60, 8,
       {{3, 4}, {5, 4}, {7, 4}, {9, 7}, {11, 7}, {12, 2}, {13, 2}, {14, 8}}},
      {7, "OV-KB12", 0x28, 6, {{2, 2}, {4, 2}}},
      {8, "OV-R8", 0x18, 4, {{3, 9}, {5, 7}, {6, 2}}},
      {9, "OV-TL6", 0x200, 8, {}},
      {10, "OV-TRX", 0x70, 3, {{5, 3}}},
      {12, "OV-U100", 0x64, 8, {{16, 8}}},
  };
  return models;
}

// The name must match exactly; an unknown one gives null, which callers have to rule out before
// dereferencing.
const ModelLayout* FindModel(const std::string& name) {
  for (const ModelLayout& m : Models())
    if (name == m.name) return &m;
  return nullptr;
}

std::vector<uint8_t> ReportDescriptor(const ModelLayout& model) {
  std::vector<uint8_t> d = {
      0x06, 0x00, 0xFF,  // usage page (vendor defined)
      0x09, 0x01,        // usage 1
      0xA1, 0x01,        // collection (application)
      0x15, 0x00,        // logical minimum 0
      0x26, 0xFF, 0x00,  // logical maximum 255
      0x75, 0x08,        // report size 8
  };
  // Each report adds eight bytes. The id travels outside the declared fields, hence length - 1:
  // feature {2, 2} becomes 85 02 09 01 95 01 B1 02. OV-B8 thus takes 14 + 4 * 8 + 1 = 47 bytes.
  auto report = [&](uint8_t id, int length, uint8_t main) {
    uint8_t count = static_cast<uint8_t>(length - 1);
    for (uint8_t b : {uint8_t(0x85), id, uint8_t(0x09), uint8_t(0x01), uint8_t(0x95), count,
                      main, uint8_t(0x02)})
      d.push_back(b);
  };
  report(1, model.inputLength, 0x81);  // input, data variable absolute
  for (const auto& [id, length] : model.features) report(id, length, 0xB1);
  d.push_back(0xC0);
  return d;
}

std::string PortName(int port) { return "usb-0000:00:14.0-" + std::to_string(port) + "/input0"; }

namespace {

// An event counts as sent only if written whole; a write interrupted by a signal is repeated.
bool WriteEvent(int fd, const uhid_event& ev) {
  ssize_t n;
  do {
    n = ::write(fd, &ev, sizeof ev);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof ev);
}

// Gives an empty string when the file cannot be opened, so a device that vanishes during the scan
// in node() just fails to match.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::unique_ptr<Module> Module::Plug(const ModelLayout& model, uint16_t vendorId,
                                     const std::string& port) {
  int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "rig: cannot open /dev/uhid: %s\n", std::strerror(errno));
    return nullptr;
  }
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_CREATE2;
  uhid_create2_req& c = ev->u.create2;
  std::snprintf(reinterpret_cast<char*>(c.name), sizeof c.name, "Ovrilo %s", model.name);
  std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "%s", port.c_str());
  std::vector<uint8_t> rd = ReportDescriptor(model);
  c.rd_size = static_cast<uint16_t>(rd.size());
  std::memcpy(c.rd_data, rd.data(), rd.size());
  // The bus type makes the HID core treat the module as a USB device, with 0003 leading its HID
  // id.
  c.bus = BUS_USB;
  c.vendor = vendorId;
  c.product = model.productId;
  c.version = 0x0100;
  if (!WriteEvent(fd, *ev)) {
    std::fprintf(stderr, "rig: UHID_CREATE2 failed: %s\n", std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  // Serve polls without a timeout, so unplug needs a descriptor of its own to wake it.
  int stopFd = ::eventfd(0, EFD_CLOEXEC);
  std::unique_ptr<Module> m(new Module(model, port, fd, stopFd));
  // Every declared feature starts as zeros behind its id byte. No lock is needed, as the thread
  // does not run yet.
  for (const auto& [id, length] : model.features) {
    Bytes b(static_cast<size_t>(length), 0);
    b[0] = id;
    m->features_[id] = b;
  }
  // Started last, once all the state it reads is in place. The raw pointer stays good because the
  // destructor joins the thread before the members go.
  m->thread_ = std::thread([raw = m.get()] { raw->Serve(); });
  return m;
}

// Takes over both descriptors: Serve closes fd as it ends, the destructor closes stopFd after the
// join.
Module::Module(const ModelLayout& model, std::string port, int fd, int stopFd)
    : model_(model), port_(std::move(port)), fd_(fd), stopFd_(stopFd) {}

Module::~Module() {
  unplug();
  ::close(stopFd_);
}

// After the first join the thread is no longer joinable, which makes repeated calls, and the
// destructor's own, harmless. On return Serve has already sent UHID_DESTROY.
void Module::unplug() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
  thread_.join();
}

// 0 means the model does not declare the id; declared lengths are at least 2, so the two cannot be
// confused.
int Module::FeatureLength(uint8_t id) const {
  for (const auto& [fid, length] : model_.features)
    if (fid == id) return length;
  return 0;
}

// Answers the kernel's requests; feature ioctls on hidraw block until this replies.
void Module::Serve() {
  auto ev = std::make_unique<uhid_event>();
  auto reply = std::make_unique<uhid_event>();
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the device, so an unplug wins over requests still queued.
    if (p[1].revents) break;
    if (!(p[0].revents & POLLIN)) continue;
    ssize_t n = ::read(fd_, ev.get(), sizeof *ev);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;
    }
    // A type left at 0 after the switch means that there is nothing to send back.
    std::memset(reply.get(), 0, sizeof *reply);
    switch (ev->type) {
      case UHID_OPEN: {
        std::lock_guard<std::mutex> lock(mutex_);
        ++opens_;
        break;
      }
      case UHID_GET_REPORT: {
        reply->type = UHID_GET_REPORT_REPLY;
        // The kernel pairs a reply with its waiting request by this id.
        reply->u.get_report_reply.id = ev->u.get_report.id;
        std::lock_guard<std::mutex> lock(mutex_);
        ++getRequests_;
        auto it = features_.find(ev->u.get_report.rnum);
        if (fail_ || ev->u.get_report.rtype != UHID_FEATURE_REPORT || it == features_.end()) {
          reply->u.get_report_reply.err = EIO;
        } else {
          reply->u.get_report_reply.size = static_cast<uint16_t>(it->second.size());
          std::memcpy(reply->u.get_report_reply.data, it->second.data(), it->second.size());
        }
        changed_.notify_all();
        break;
      }
      case UHID_SET_REPORT: {
        const uhid_set_report_req& r = ev->u.set_report;
        reply->type = UHID_SET_REPORT_REPLY;
        reply->u.set_report_reply.id = r.id;
        Bytes bytes(r.data, r.data + std::min<size_t>(r.size, UHID_DATA_MAX));
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the check below, so refused reports show up in received() as well.
        received_.push_back(bytes);
        // A real module stalls on a report it does not declare or of the wrong length.
        bool known = r.rtype == UHID_FEATURE_REPORT && FeatureLength(r.rnum) != 0 &&
                     static_cast<int>(bytes.size()) == FeatureLength(r.rnum);
        // For OV-B8, report 2 has length 2: {0x02, 0x81} is stored, while three bytes under that
        // id get EIO and leave the old contents.
        if (fail_ || !known) {
          reply->u.set_report_reply.err = EIO;
        } else {
          features_[r.rnum] = bytes;
        }
        changed_.notify_all();
        break;
      }
      default:
        break;  // START, STOP, CLOSE, OUTPUT
    }
    if (reply->type != 0) WriteEvent(fd_, *reply);
  }
  // Under the lock: input() writes to fd_ under it, and must never write to a closed (or
  // reused) descriptor.
  std::lock_guard<std::mutex> lock(mutex_);
  plugged_ = false;
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_DESTROY;
  WriteEvent(fd_, *ev);
  ::close(fd_);
  fd_ = -1;
}

std::string Module::node(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  char id[32];
  // For product 0x20 this is ":00000020", the tail of the HID id in the uevent text. The physical
  // path tells apart modules of the same model.
  std::snprintf(id, sizeof id, ":%08X", model_.productId);
  do {
    if (DIR* dir = ::opendir("/sys/class/hidraw")) {
      std::string found;
      while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string uevent =
            ReadText(std::string("/sys/class/hidraw/") + e->d_name + "/device/uevent");
        if (uevent.find("HID_PHYS=" + port_ + "\n") != std::string::npos &&
            uevent.find(id) != std::string::npos)
          found = std::string("/dev/") + e->d_name;
      }
      ::closedir(dir);
      // The sysfs entry alone is not enough: callers open the path, so the node must exist too. On
      // a timeout the result is empty, after at least one scan.
      if (!found.empty() && ::access(found.c_str(), F_OK) == 0) return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return {};
}

// Returns false once unplugged, and for a report that is empty or exceeds the event's data array.
bool Module::input(const Bytes& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!plugged_ || report.empty() || report.size() > UHID_DATA_MAX) return false;
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_INPUT2;
  ev->u.input2.size = static_cast<uint16_t>(report.size());
  std::memcpy(ev->u.input2.data, report.data(), report.size());
  return WriteEvent(fd_, *ev);
}

std::vector<Bytes> Module::received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

// On a timeout this returns what has come so far, so callers must check the size. The count runs
// from the last clearReceived().
std::vector<Bytes> Module::waitReceived(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  return received_;
}

void Module::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

// An empty report has no id byte to file it under and is ignored.
void Module::setFeature(const Bytes& report) {
  if (report.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  features_[report[0]] = report;
}

Bytes Module::feature(uint8_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = features_.find(id);
  return it == features_.end() ? Bytes() : it->second;
}

// Holds until called with false. Meanwhile stored contents stay as they are, and requests are
// still counted or recorded.
void Module::failFeatures(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_ = fail;
}

// Includes requests answered with an error; clearReceived() does not reset it.
int Module::getRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return getRequests_;
}

int Module::opens() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

}  // namespace xpov::testing
