// The path helpers of the host that the engine and the windows share.
#include <string>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "test_support.h"

namespace {

TEST(PathTest, SeparatorsAtTheEndAreAddedAndRemovedButTheRootStays) {
  struct Case {
    const char* path;
    const char* with;
    const char* without;
  };
  for (const Case& c : {Case{"", "", ""}, Case{"/", "/", "/"}, Case{"///", "///", "/"},
                        Case{"/data", "/data/", "/data"}, Case{"/data//", "/data//", "/data"},
                        Case{"relative/dir/", "relative/dir/", "relative/dir"},
                        // Only separators go: a blank is a valid last character of a name.
                        Case{"/ends in blank /", "/ends in blank /", "/ends in blank "},
                        Case{"/ends in blank ", "/ends in blank /", "/ends in blank "}}) {
    // The cases are written with "/"; the host's separator stands in for it.
    const std::string path = testing_support::HostPath(c.path);
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::WithSeparator(path), testing_support::HostPath(c.with));
    EXPECT_EQ(platform::WithoutTrailingSeparators(path), testing_support::HostPath(c.without));
  }
}

#ifdef _WIN32
TEST(PathTest, ADriveRootKeepsItsBackslash) {
  EXPECT_EQ(platform::WithoutTrailingSeparators("C:\\"), "C:\\");
  EXPECT_EQ(platform::WithoutTrailingSeparators("C:\\\\"), "C:\\");
  EXPECT_EQ(platform::WithoutTrailingSeparators("C:\\Daten\\"), "C:\\Daten");
  EXPECT_EQ(platform::WithSeparator("C:"), "C:\\");
}
#endif

}  // namespace
