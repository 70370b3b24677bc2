#pragma once
// A gtest environment for the test process's private X server: the server starts when a test first
// asks for it (tests that need no display start none) and stops after the last test. Test files of
// one program may each register it; they share the one server:
//   const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new testsupport::XvfbEnvironment);
#include <gtest/gtest.h>

#include "common/x11/tests/xvfbserver.h"

namespace testsupport {

class XvfbEnvironment : public ::testing::Environment {
 public:
  /// The running server, started on the first call; null after TearDown.
  static XvfbServer* Server() {
    if (!server_ && !stopped_) server_ = new XvfbServer();
    return server_;
  }

  void TearDown() override {
    delete server_;
    server_ = nullptr;
    stopped_ = true;
  }

 private:
  static inline XvfbServer* server_ = nullptr;
  static inline bool stopped_ = false;
};

}  // namespace testsupport
