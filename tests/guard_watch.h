// A test that drives frames or callbacks checks that no guard caught an exception.
#pragma once

#include <gtest/gtest.h>

#include "base/guard.h"
#include "xpsim/sim.h"

namespace xpov::testing {

// Fails the test when a guard swallowed an exception after it was made: a frame, callback
// or unit that failed and was skipped would otherwise pass unseen.
class GuardWatch {
 public:
  void Check() const {
    EXPECT_EQ(FailureCount(), before_) << "a guard caught an exception: " << xpsim::LogText();
  }

 private:
  unsigned before_ = FailureCount();
};

}  // namespace xpov::testing
