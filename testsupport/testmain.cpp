// Test main for core libraries: no application object, a private HOME/registry/folders per run.
#include <gtest/gtest.h>

#include "testsupport/testenv.h"

int main(int argc, char** argv) {
  testsupport::SetUpPrivateEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
