#include "platform/volume.h"

#include <atomic>

namespace platform {
namespace {

// 0: ask the host; otherwise the rule + 1.
std::atomic<int> overrideRule{0};

}  // namespace

TimeRule DestinationTimeRule(const std::string& directory) {
  const int rule = overrideRule.load();
  return rule == 0 ? HostTimeRule(directory) : static_cast<TimeRule>(rule - 1);
}

void SetTimeRuleOverride(std::optional<TimeRule> rule) {
  overrideRule.store(rule ? static_cast<int>(*rule) + 1 : 0);
}

}  // namespace platform
