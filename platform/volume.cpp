#include "platform/volume.h"

#include <atomic>

namespace platform {
namespace {

// 0: ask the host; otherwise the rule + 1.
std::atomic<int> overrideRule{0};
// -1: ask the host; otherwise the step.
std::atomic<int32_t> overrideStep{-1};

}  // namespace

TimeRule DestinationTimeRule(const std::string& directory) {
  const int rule = overrideRule.load();
  return rule == 0 ? HostTimeRule(directory) : static_cast<TimeRule>(rule - 1);
}

void SetTimeRuleOverride(std::optional<TimeRule> rule) {
  overrideRule.store(rule ? static_cast<int>(*rule) + 1 : 0);
}

int32_t DateStepOfType(const std::string& directory) {
  const int32_t step = overrideStep.load();
  return step < 0 ? HostDateStep(directory) : step;
}

void SetDateStepOverride(std::optional<int32_t> step) {
  overrideStep.store(step ? *step : -1);
}

}  // namespace platform
