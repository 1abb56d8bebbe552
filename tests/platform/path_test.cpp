// The path helpers of the host that the engine and the windows share.
#include <string>
#include <utility>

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

// A link's target that is not absolute is taken from the link's folder.
TEST(PathTest, AbsolutePathsAreTheHostsOwn) {
#ifdef _WIN32
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Daten\\jobs.ini", true},  {"c:/Daten/jobs.ini", true},
      {"\\\\server\\share\\x", true}, {"\\Daten", true},
      {"..\\real\\jobs.ini", false},  {"real\\jobs.ini", false},
      {"C:jobs.ini", false},          {"", false}};
#else
  const std::pair<const char*, bool> cases[] = {{"/etc/jobs.ini", true},
                                                {"real/jobs.ini", false},
                                                {"../jobs.ini", false},
                                                {"C:\\jobs.ini", false},
                                                {"", false}};
#endif
  for (const auto& [path, absolute] : cases)
    EXPECT_EQ(platform::IsAbsolutePath(path), absolute) << path;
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
