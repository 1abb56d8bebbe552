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
    const FileDate from{source, 0};
    const FileDate to{source + c.apart, 0};
    EXPECT_EQ(SameDate(from, to, TimeRule::Exact, 1), c.exact);
    EXPECT_EQ(SameDate(from, to, TimeRule::Coarse, 1), c.coarse);
  }
}

// Below the second, dates are compared at the destination's step, both cut down to it: a change
// within one second is seen wherever the destination keeps it, and a copy whose destination cut
// its date down still matches its source.
TEST(DateRuleTest, TimesBelowTheSecondCountAtTheDestinationsStep) {
  struct Case {
    const char* what;
    int32_t source, destination;  // nanoseconds of the same second
    int32_t step;
    bool same;
  };
  const Case cases[] = {
      {"a change within one second, kept to the nanosecond", 100'000'000, 900'000'000, 1, false},
      {"one nanosecond apart", 123'456'789, 123'456'788, 1, false},
      {"the same nanosecond", 123'456'789, 123'456'789, 1, true},
      {"a copy cut down to 100 ns", 123'456'789, 123'456'700, 100, true},
      {"a change seen in 100 ns steps", 123'456'789, 123'456'600, 100, false},
      {"a copy kept in whole seconds (sshfs)", 123'456'789, 0, 1'000'000'000, true},
      {"a change no whole-second destination can see", 100'000'000, 900'000'000, 1'000'000'000,
       true},
      {"a step not learnt yet counts as whole seconds", 100'000'000, 900'000'000, 0, true},
  };
  const LocalSeconds second = 1'500'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SameDate({second, c.source}, {second, c.destination}, TimeRule::Exact, c.step),
              c.same);
    // Whatever lies below the second, another second is another date; FAT keeps its own rule.
    EXPECT_FALSE(SameDate({second, c.source}, {second + 1, c.source}, TimeRule::Exact, c.step));
    EXPECT_TRUE(
        SameDate({second, c.source}, {second + 1, c.destination}, TimeRule::Coarse, c.step));
  }
}

}  // namespace
