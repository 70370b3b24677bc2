#pragma once
// A gtest environment that starts the test process's private X server before the first test and
// stops it after the last. Register it once per test program:
//   const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testsupport::XvfbEnvironment);
#include <gtest/gtest.h>

#include "common/x11/tests/xvfbserver.h"

namespace testsupport {

class XvfbEnvironment : public ::testing::Environment {
 public:
  /// The running server while the tests run; null before SetUp and after TearDown.
  static XvfbServer* Server() { return server_; }

  void SetUp() override { server_ = new XvfbServer(); }
  void TearDown() override {
    delete server_;
    server_ = nullptr;
  }

 private:
  static inline XvfbServer* server_ = nullptr;
};

}  // namespace testsupport
