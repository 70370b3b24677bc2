// Test main for Qt code: offscreen platform, private HOME/registry/folders, one QApplication.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "testsupport/testenv.h"

int main(int argc, char** argv) {
  testsupport::SetUpPrivateEnvironment();
  if (!std::getenv("TENVORA_TEST_USE_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
