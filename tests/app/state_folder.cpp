// The program's runs started by these tests keep their run histories in a state folder of the
// test program's own, never in the user's: every process the tests start inherits it. Its
// "sicharo" folder is open to every user, so that a run as the unprivileged user writes there too.
#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace {

class StateFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    namespace fs = std::filesystem;
    folder_ = std::make_unique<testing_support::TempDir>();
#ifdef _WIN32
    fs::create_directories(fs::path(folder_->path()) / "Sicharo");
    SetEnvironmentVariableW(L"LOCALAPPDATA", fs::path(folder_->path()).wstring().c_str());
#else
    fs::create_directories(fs::path(folder_->path()) / "sicharo");
    fs::permissions(fs::path(folder_->path()) / "sicharo", fs::perms::all | fs::perms::sticky_bit);
    setenv("XDG_STATE_HOME", folder_->path().c_str(), 1);
#endif
  }
  void TearDown() override {
    folder_.reset();
  }

 private:
  std::unique_ptr<testing_support::TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const kStateFolder =
    ::testing::AddGlobalTestEnvironment(new StateFolder);

}  // namespace
