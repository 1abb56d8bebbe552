// Closes the window system after the last test, while Qt still stands.
#include <gtest/gtest.h>

#include "ui/program_windows.h"

namespace {

class WindowSystemEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { CloseWindowSystem(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WindowSystemEnvironment);

}  // namespace
