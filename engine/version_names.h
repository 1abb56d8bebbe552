// The names of the versions folder and of its run folders.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

// The versions folder at the top of the destination when a job keeps versions without naming a
// folder of its own.
inline constexpr std::string_view kDefaultVersionsFolder = ".sicharo-versionen";

// The name of the run folder of a job that started at the local time `start`:
// "YYYY-MM-DD HHMMSS", followed by "-2", "-3" ... for the `clash`-th folder of the same second
// (clash 1: none).
std::string RunFolderName(const platform::LocalDateTime& start, int clash = 1);

// Reads a run folder's name made by RunFolderName (with or without its clash number) into
// `start`; false for any other name.
bool ReadRunFolderName(std::string_view name, platform::LocalDateTime& start);
