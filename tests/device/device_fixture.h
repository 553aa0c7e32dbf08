// A device layer opened on a fake backend; closed again after every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/hid/backend_select.h"
#include "device/ovdev.h"
#include "events.h"
#include "fake_backend.h"

namespace xpov::testing {

class DeviceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventLog::instance().clear();
    hid::SetBackendForTesting(&fake);
  }
  void TearDown() override {
    OVDev_CloseAll();
    hid::SetBackendForTesting(nullptr);
  }

  // A unit on the next free node, identity naming its own port.
  std::shared_ptr<FakeUnit> add(uint16_t product) {
    return fake.add(nextPath(), product);
  }
  std::string nextPath() { return "/dev/hidraw" + std::to_string(nextNode_++); }

  FakeBackend fake;

 private:
  int nextNode_ = 0;
};

}  // namespace xpov::testing
