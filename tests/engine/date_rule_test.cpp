// When the dates of a file pair count as the same.
#include "engine/date_rule.h"

#include <gtest/gtest.h>

namespace {

using platform::TimeRule;

TEST(DateRuleTest, ExactAndCoarseDestinations) {
  struct Case {
    LocalSeconds apart;  // destination minus source
    bool exact, coarse;
  };
  const Case cases[] = {
      {0, true, true},
      {1, false, true},  // an odd second kept in a 2-second step
      {-1, false, true},
      {2, false, true},  // rounded up by one writer, down by another
      {-2, false, true},
      {3, false, false},
      {-3, false, false},
      {60, false, false},
      {3600 - 3, false, false},
      {3600 - 2, false, true},  // a daylight-saving shift, with the 2-second step on top
      {3600, false, true},
      {-3600, false, true},
      {3600 + 2, false, true},
      {-3600 - 1, false, true},
      {3600 + 3, false, false},
      {7200, false, false},  // two hours: a change, not a clock shift
      {-7200, false, false},
      {86400, false, false},
  };
  const LocalSeconds source = 1'500'000'001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    EXPECT_EQ(SameDate(source, source + c.apart, TimeRule::Exact), c.exact);
    EXPECT_EQ(SameDate(source, source + c.apart, TimeRule::Coarse), c.coarse);
  }
}

}  // namespace
