// The command line: "/f" with the job file's path, "/r" (run all jobs at once and end) and "/s"
// (as "/r", with the main window hidden), "/n" (a preview of such a run instead, printed, with no
// window; alone it stands for "/n /s"); "/z" (a "/s" run that the schedule started); "--help" and
// "--version".
#pragma once

#include <string>
#include <vector>

struct CommandLineOptions {
  std::string JobFileOption;  // the item after the last "/f", as written; empty: none
  bool AutoRun = false;       // "/r" or "/s"
  bool HiddenRun = false;     // "/s"
  // "--help" or "--version", the first of them (in lower case); empty: neither. Either one makes
  // the program print its text and end instead of starting.
  std::string InformationRequest;
  bool Preview = false;  // "/n": nothing is run or written; what a run would do is printed
  // "/z": a "/s" run that the system's scheduler started; it waits for a missing source or
  // destination only a bounded time.
  bool Scheduled = false;

  bool operator==(const CommandLineOptions&) const = default;
};

// Applies the switch rules to `parameters` (the items after the program's own path). Switches are
// compared in lower case, whole; the item after "/f" is always the job file, even when it looks
// like a switch; anything else is ignored.
CommandLineOptions ReadCommandLine(const std::vector<std::string>& parameters);
