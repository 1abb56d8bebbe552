// The path helpers of the host that the engine and the windows share.
#include <string>

#include <gtest/gtest.h>

#include "platform/path.h"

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
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::WithSeparator(c.path), c.with);
    EXPECT_EQ(platform::WithoutTrailingSeparators(c.path), c.without);
  }
}

}  // namespace
