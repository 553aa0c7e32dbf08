// The Linux backend: hidraw nodes, found through libudev when it can be loaded and by
// scanning sysfs when not; hot-plug from udevd's events where udevd runs (they come after
// the node's permissions are set) and from the kernel's own uevents where it does not.
#include "device/hid/hidraw.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/guard.h"
#include "device/hid/hidraw_udev.h"

namespace xpov::hid {

namespace {

std::atomic<HidrawLog> gLog{nullptr};

void Log(const std::string& line) {
  HidrawLog log = gLog.load();
  if (log) {
    log(line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

bool ReadFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > 65536) break;
  }
  ::close(fd);
  return true;
}

std::string Basename(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool UdevdRunning() { return ::access("/run/udev/control", F_OK) == 0; }

// What the backend remembers of a node it announced.
// Kept by sysfs path, which (unlike the node number) is never reused by the next device.
struct Known {
  std::string identity;
  std::string devnode;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

struct Found {
  DeviceInfo info;
  std::string phys;
  std::string syspath;
  int number = -1;  // hidraw minor, for ordering
};

class HidrawDevice final : public Device {
 public:
  HidrawDevice(int fd, int wake) : fd_(fd), wake_(wake) {
    int size = 0;
    if (::ioctl(fd_, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 &&
        size <= HID_MAX_DESCRIPTOR_SIZE) {
      hidraw_report_descriptor desc{};
      desc.size = static_cast<__u32>(size);
      if (::ioctl(fd_, HIDIOCGRDESC, &desc) == 0)
        inputLength_ = LongestInputReport(desc.value, size);
    }
  }
  ~HidrawDevice() override {
    ::close(fd_);
    ::close(wake_);
  }

  bool ids(uint16_t& vendorId, uint16_t& productId) override {
    hidraw_devinfo info{};
    if (::ioctl(fd_, HIDIOCGRAWINFO, &info) < 0) return false;
    vendorId = static_cast<uint16_t>(info.vendor);
    productId = static_cast<uint16_t>(info.product);
    return true;
  }

  int inputReportLength() override { return inputLength_; }

  int read(uint8_t* buffer, int length, int timeoutMs) override {
    if (cancelled_.load()) return kReadWoken;
    // Once the device is gone, wait for cancel() instead of failing again at once, so a
    // caller that simply retries does not spin.
    int r = PollRead(gone_ ? -1 : fd_, wake_, buffer, length, timeoutMs);
    if (r == kReadGone) gone_ = true;
    return r;
  }

  void cancel() override {
    cancelled_.store(true);
    uint64_t one = 1;
    // The counter stays readable, so every later poll returns at once.
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  bool sendFeature(const uint8_t* report, int length) override {
    if (!report || length <= 0 || length >= (1 << 14)) return false;
    int r;
    do {
      // The kernel only reads the buffer for this request.
      r = ::ioctl(fd_, HIDIOCSFEATURE(length), const_cast<uint8_t*>(report));
    } while (r < 0 && errno == EINTR);
    return r >= 0;
  }

  int getFeature(uint8_t* report, int length) override {
    if (!report || length <= 0 || length >= (1 << 14)) return -1;
    int r;
    do {
      r = ::ioctl(fd_, HIDIOCGFEATURE(length), report);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : r;
  }

 private:
  int fd_;
  int wake_;
  int inputLength_ = 0;
  bool gone_ = false;  // only the reading thread touches it
  std::atomic<bool> cancelled_{false};
};

class HidrawBackend final : public Backend {
 public:
  explicit HidrawBackend(const HidrawOptions& options)
      : options_(options), udev_(options.useLibudev ? LoadLibudev() : nullptr) {}
  ~HidrawBackend() override { stopMonitor(); }

  const char* name() const override { return "hidraw"; }

  std::vector<DeviceInfo> enumerate() override {
    std::vector<Found> found = udev_ ? ScanUdev() : ScanSysfs();
    std::vector<DeviceInfo> out;
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> listed;
    for (Found& f : found) {
      auto it = known_.find(f.syspath);
      if (it != known_.end()) {
        f.info.identity = it->second.identity;  // as announced before
      } else {
        Remember(f);
      }
      listed.insert(f.syspath);
      out.push_back(f.info);
    }
    // Devices no longer listed keep their names while a removal notice may still come.
    if (!monitorThread_.joinable()) {
      for (auto it = known_.begin(); it != known_.end();)
        it = listed.count(it->first) ? std::next(it) : known_.erase(it);
    }
    return out;
  }

  std::unique_ptr<Device> open(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) WarnNoAccess(path);
      return nullptr;
    }
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
      ::close(fd);
      return nullptr;
    }
    try {
      return std::make_unique<HidrawDevice>(fd, wake);
    } catch (...) {  // no memory: the descriptors must not stay open
      ::close(wake);
      ::close(fd);
      throw;
    }
  }

  bool startMonitor(Notify notify) override {
    stopMonitor();
    if (!notify) return false;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return false;
    notify_ = std::move(notify);
    {
      // Removals from before this point will never be told: forget those devices.
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = known_.begin(); it != known_.end();)
        it = ::access(it->first.c_str(), F_OK) == 0 ? std::next(it) : known_.erase(it);
    }
    bool ok = udev_ && UdevdRunning() && OpenUdevMonitor();
    if (!ok) {
      CloseSource();
      ok = OpenKernelMonitor();
    }
    if (!ok) {
      Log("XPOV: no hot-plug notices (cannot listen to device events); modules plugged in "
          "later are found at the next start");
      CloseMonitor();
      return false;
    }
    monitorThread_ = std::thread([this] { MonitorLoop(); });
    return true;
  }

  void stopMonitor() override {
    if (monitorThread_.joinable()) {
      uint64_t one = 1;
      while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
      }
      if (monitorThread_.get_id() == std::this_thread::get_id()) {
        // Called from a notice: the loop ends when that notice returns.
        monitorThread_.detach();
        return;
      }
      monitorThread_.join();
    }
    CloseMonitor();
  }

 private:
  // ---- enumeration ---------------------------------------------------------------
  bool DescribeSys(const std::string& sysname, Found& f) const {
    return DescribeDir(options_.sysClassDir + "/" + sysname, sysname, f);
  }

  // dir: the hidraw device's sysfs directory.
  bool DescribeDir(const std::string& dir, const std::string& sysname, Found& f) const {
    std::string own, parent;
    if (!ReadFile(dir + "/device/uevent", parent)) return false;
    ReadFile(dir + "/uevent", own);
    std::string devname = UeventValue(own, "DEVNAME");
    if (devname.empty()) devname = sysname;
    f.info.path = options_.devDir + "/" + Basename(devname);
    f.number = HidrawNumber(sysname);
    char real[PATH_MAX];
    f.syspath = ::realpath(dir.c_str(), real) ? real : dir;
    return Fill(f, UeventValue(parent, "HID_ID"), UeventValue(parent, "HID_PHYS"));
  }

  static bool Fill(Found& f, const std::string& hidId, const std::string& phys) {
    if (!ParseHidId(hidId, f.info.vendorId, f.info.productId)) return false;
    f.phys = phys;
    f.info.identity = UnitIdentity(phys, f.info.path);
    return true;
  }

  std::vector<Found> ScanSysfs() const {
    std::vector<Found> found;
    DIR* dir = ::opendir(options_.sysClassDir.c_str());
    if (!dir) return found;
    while (dirent* e = ::readdir(dir)) {
      if (HidrawNumber(e->d_name) < 0) continue;
      Found f;
      if (DescribeSys(e->d_name, f)) found.push_back(std::move(f));
    }
    ::closedir(dir);
    Sort(found);
    return found;
  }

  bool DescribeUdev(udev_device* dev, Found& f) const {
    const char* node = udev_->device_get_devnode(dev);
    const char* sysname = udev_->device_get_sysname(dev);
    if (!node || !sysname) return false;
    f.info.path = node;
    f.number = HidrawNumber(sysname);
    const char* syspath = udev_->device_get_syspath(dev);
    f.syspath = syspath ? syspath : "";
    // The parent belongs to the child and is released with it.
    udev_device* hid = udev_->device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
    if (!hid) return false;
    const char* id = udev_->device_get_property_value(hid, "HID_ID");
    const char* phys = udev_->device_get_property_value(hid, "HID_PHYS");
    return Fill(f, id ? id : "", phys ? phys : "");
  }

  std::vector<Found> ScanUdev() const {
    std::vector<Found> found;
    udev* u = udev_->new_();
    if (!u) return ScanSysfs();
    udev_enumerate* en = udev_->enumerate_new(u);
    // No match on "initialised": without udevd no device ever is.
    if (en && udev_->enumerate_add_match_subsystem(en, "hidraw") >= 0 &&
        udev_->enumerate_scan_devices(en) >= 0) {
      for (udev_list_entry* e = udev_->enumerate_get_list_entry(en); e;
           e = udev_->list_entry_get_next(e)) {
        const char* syspath = udev_->list_entry_get_name(e);
        udev_device* dev = syspath ? udev_->device_new_from_syspath(u, syspath) : nullptr;
        if (!dev) continue;
        Found f;
        if (DescribeUdev(dev, f)) found.push_back(std::move(f));
        udev_->device_unref(dev);
      }
    }
    if (en) udev_->enumerate_unref(en);
    udev_->unref(u);
    Sort(found);
    return found;
  }

  static void Sort(std::vector<Found>& found) {
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.number < b.number; });
  }

  // Records an announced device; two present devices sharing one physical path (several
  // interfaces or a wireless receiver) are told apart by their node. Caller holds mutex_.
  void Remember(Found& f) {
    for (const auto& [syspath, k] : known_) {
      if (syspath != f.syspath && k.identity == f.info.identity &&
          ::access(syspath.c_str(), F_OK) == 0) {
        f.info.identity += "#" + Basename(f.info.path);
        break;
      }
    }
    known_[f.syspath] = Known{f.info.identity, f.info.path, f.info.vendorId, f.info.productId};
  }

  void WarnNoAccess(const std::string& path) {
    uint16_t vendor = 0, product = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [syspath, k] : known_) {
        if (k.devnode == path) {
          vendor = k.vendorId;
          product = k.productId;
        }
      }
    }
    if (vendor == 0) {
      Found f;
      if (DescribeSys(Basename(path), f)) {
        vendor = f.info.vendorId;
        product = f.info.productId;
      }
    }
    if (vendor != static_cast<uint16_t>(XPOV_VENDOR_ID)) return;
    {
      // Writers reopen often; say it once per node.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!warned_.insert(path).second) return;
    }
    Log(PermissionMessage(path, vendor, product));
  }

  // ---- hot-plug ------------------------------------------------------------------
  bool OpenUdevMonitor() {
    udevCtx_ = udev_->new_();
    if (!udevCtx_) return false;
    monitor_ = udev_->monitor_new_from_netlink(udevCtx_, "udev");
    if (!monitor_ || udev_->monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw",
                                                                        nullptr) < 0 ||
        udev_->monitor_enable_receiving(monitor_) < 0)
      return false;
    sourceFd_ = udev_->monitor_get_fd(monitor_);
    return sourceFd_ >= 0;
  }

  bool OpenKernelMonitor() {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return false;
    int size = 1 << 20;
    // Bursts of plugging should not overflow the socket (the forced size needs root).
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) < 0)
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = 1;  // the kernel's own group
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
      ::close(fd);
      return false;
    }
    kernelFd_ = fd;
    sourceFd_ = fd;
    return true;
  }

  void CloseSource() {
    if (monitor_) udev_->monitor_unref(monitor_);
    if (udevCtx_) udev_->unref(udevCtx_);
    monitor_ = nullptr;
    udevCtx_ = nullptr;
    if (kernelFd_ >= 0) ::close(kernelFd_);
    kernelFd_ = sourceFd_ = -1;
  }

  void CloseMonitor() {
    CloseSource();
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    notify_ = nullptr;
  }

  void MonitorLoop() {
    for (;;) {
      pollfd p[2] = {{sourceFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      int r = ::poll(p, 2, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || p[1].revents) return;
      if (p[0].revents & POLLNVAL) return;
      if (p[0].revents & POLLERR) {
        // Overflow of either netlink socket: notices were lost. What is still queued is
        // older than a fresh look, so drop it and compare with what is there now.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(sourceFd_, SOL_SOCKET, SO_ERROR, &err, &len);
        Guarded("the hot-plug listener", [&] {
          DiscardQueued();
          Resync();
        });
        continue;
      }
      if (!(p[0].revents & POLLIN)) continue;
      // Whatever one batch of notices costs, the listener goes on with the next.
      Guarded("the hot-plug listener", [&] {
        if (kernelFd_ >= 0) {
          ReceiveKernel();
        } else {
          ReceiveUdev();
        }
      });
    }
  }

  void ReceiveKernel() {
    char buf[8192];
    for (;;) {
      sockaddr_nl from{};
      iovec iov{buf, sizeof buf - 1};
      msghdr msg{};
      msg.msg_name = &from;
      msg.msg_namelen = sizeof from;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      ssize_t n = ::recvmsg(kernelFd_, &msg, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ENOBUFS) Resync();
        return;
      }
      if (from.nl_pid != 0) continue;  // only the kernel speaks on this group
      KernelUevent ev;
      if (!ParseKernelUevent(buf, static_cast<int>(n), ev) || ev.subsystem != "hidraw") continue;
      std::string sysname = Basename(ev.devpath);
      // The event's own directory: the node may already belong to another device.
      const std::string syspath = "/sys" + ev.devpath;
      if (ev.action == "add") {
        Found f;
        if (!DescribeDir(syspath, sysname, f)) continue;
        // udevd may run without libudev being loadable: give it time to set the mode.
        if (UdevdRunning()) WaitAccessible(f.info.path);
        Arrived(f);
      } else if (ev.action == "remove") {
        Removed(syspath);
      }
    }
  }

  void DiscardQueued() {
    if (kernelFd_ >= 0) {
      char buf[8192];
      while (::recv(kernelFd_, buf, sizeof buf, MSG_DONTWAIT) >= 0 || errno == EINTR) {
      }
      return;
    }
    // The monitor's socket does not block: this ends when nothing is left.
    while (udev_device* dev = udev_->monitor_receive_device(monitor_)) udev_->device_unref(dev);
  }

  void ReceiveUdev() {
    udev_device* dev = udev_->monitor_receive_device(monitor_);
    if (!dev) return;
    const char* action = udev_->device_get_action(dev);
    const char* node = udev_->device_get_devnode(dev);
    if (action && node) {
      if (std::strcmp(action, "add") == 0) {
        Found f;
        if (DescribeUdev(dev, f)) Arrived(f);
      } else if (std::strcmp(action, "remove") == 0) {
        const char* syspath = udev_->device_get_syspath(dev);
        if (syspath) Removed(syspath);
      }
    }
    udev_->device_unref(dev);
  }

  static void WaitAccessible(const std::string& node) {
    for (int i = 0; i < 100 && ::access(node.c_str(), R_OK | W_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  void Arrived(Found& f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Announced already (listed, then its event came late): nothing new.
      if (known_.count(f.syspath)) return;
      Remember(f);
      warned_.erase(f.info.path);
    }
    notify_(true, f.info);
  }

  // By sysfs path: a late removal of an earlier device never hits the device that has
  // its node number now. A device never announced needs no removal.
  void Removed(const std::string& syspath) {
    DeviceInfo info;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = known_.find(syspath);
      if (it == known_.end()) return;
      info.identity = it->second.identity;
      info.path = it->second.devnode;
      known_.erase(it);
    }
    notify_(false, info);
  }

  // Brings the notices in line with the nodes present now, after some were lost.
  void Resync() {
    std::vector<Found> now = udev_ ? ScanUdev() : ScanSysfs();
    std::set<std::string> present;
    for (const Found& f : now) present.insert(f.syspath);
    std::vector<std::string> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [syspath, k] : known_)
        if (!present.count(syspath)) gone.push_back(syspath);
    }
    for (const std::string& syspath : gone) Removed(syspath);
    for (Found& f : now) Arrived(f);  // only those not announced yet
  }

  HidrawOptions options_;
  const Libudev* udev_;
  std::mutex mutex_;  // known_ and warned_: the caller's thread and the monitor's
  std::map<std::string, Known> known_;
  std::set<std::string> warned_;

  Notify notify_;
  std::thread monitorThread_;
  int stopFd_ = -1;
  int sourceFd_ = -1;
  int kernelFd_ = -1;
  udev* udevCtx_ = nullptr;
  udev_monitor* monitor_ = nullptr;
};

}  // namespace

void SetHidrawLog(HidrawLog log) { gLog.store(log); }

std::unique_ptr<Backend> MakeHidrawBackend() { return MakeHidrawBackend(HidrawOptions{}); }

std::unique_ptr<Backend> MakeHidrawBackend(const HidrawOptions& options) {
  return std::make_unique<HidrawBackend>(options);
}

}  // namespace xpov::hid
