// Virtual Ovrilo modules on the kernel's uhid driver, so that the real HID core, hidraw and
// hid-generic see them as USB devices. The report layouts here are written down on their
// own, not taken from the device layer, so that the rig can catch the layer's mistakes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rig_wait.h"

namespace xpov::testing {

struct ModelLayout {
  int code;                 // model code
  const char* name;         // "OV-B8"
  uint16_t productId;
  int inputLength;          // input report 1, id byte included
  std::vector<std::pair<uint8_t, int>> features;  // feature report id and length
};

// Every model, in model code order.
const std::vector<ModelLayout>& Models();
const ModelLayout* FindModel(const std::string& name);

// The report descriptor a module of this model presents.
std::vector<uint8_t> ReportDescriptor(const ModelLayout& model);

// "usb-0000:00:14.0-<port>/input0": what a real module on that USB port reports.
std::string PortName(int port);

using Bytes = std::vector<uint8_t>;

class Module {
 public:
  // Plugs a module in (UHID_CREATE2); null when /dev/uhid cannot be used.
  static std::unique_ptr<Module> Plug(const ModelLayout& model, uint16_t vendorId,
                                      const std::string& port);
  ~Module();  // unplugs

  const ModelLayout& model() const { return model_; }
  const std::string& port() const { return port_; }

  // The /dev/hidrawN node the kernel made for this module; waits for it to appear.
  std::string node(std::chrono::milliseconds timeout = kPatience);

  bool input(const Bytes& report);  // UHID_INPUT2
  void unplug();                    // UHID_DESTROY; further calls do nothing

  // Feature reports received by SET_REPORT, in order (report id in byte 0).
  std::vector<Bytes> received();
  // Waits until at least count reports have been received; returns them.
  std::vector<Bytes> waitReceived(size_t count,
                                  std::chrono::milliseconds timeout = kPatience);
  void clearReceived();
  // Contents returned by GET_REPORT for a feature id (report id in byte 0); a SET_REPORT
  // of a declared id replaces it.
  void setFeature(const Bytes& report);
  Bytes feature(uint8_t id);
  // Makes every feature request fail (the kernel then fails the ioctl with EIO).
  void failFeatures(bool fail);
  int getRequests();  // GET_REPORT requests seen
  int opens();        // UHID_OPEN events seen

 private:
  Module(const ModelLayout& model, std::string port, int fd, int stopFd);
  void Serve();
  int FeatureLength(uint8_t id) const;

  ModelLayout model_;
  std::string port_;
  int fd_;
  int stopFd_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Bytes> received_;
  std::map<uint8_t, Bytes> features_;
  bool fail_ = false;
  bool plugged_ = true;
  int getRequests_ = 0;
  int opens_ = 0;
};

}  // namespace xpov::testing
