#include "engine/date_rule.h"

namespace {

LocalSeconds Distance(LocalSeconds a, LocalSeconds b) {
  return a > b ? a - b : b - a;
}

}  // namespace

bool SameDate(LocalSeconds source, LocalSeconds destination, platform::TimeRule rule) {
  if (rule == platform::TimeRule::Exact)
    return source == destination;
  const LocalSeconds apart = Distance(source, destination);
  return apart <= kCoarseTolerance || Distance(apart, kDaylightSavingShift) <= kCoarseTolerance;
}
