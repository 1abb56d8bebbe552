// The program-wide settings: the group "[Sicharo]" of the job file, which holds no job. A job file
// without it behaves as before and is never rewritten for it.
#pragma once

#include <cstdint>
#include <string>

// The group's name in the job file, and the most days `WarnAfterDays` may hold.
inline constexpr char kSettingsGroup[] = "Sicharo";
inline constexpr int32_t kMostWarnAfterDays = 3650;

struct ProgramSettings {
  // Days after the last clean run of a job before it is named as stale; 0: never.
  int32_t warnAfterDays = 7;
  // A command run after an unattended run; empty: none.
  std::string afterRun;
};
