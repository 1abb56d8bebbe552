// The running process as the host describes it.
#pragma once

#include <string>

namespace platform {

// The full path of the program's own file; empty when the host cannot tell.
std::string ProgramPath();

// The folder in which the user's programs keep their settings, without a separator at its end:
// $XDG_CONFIG_HOME when that is a full path, else ".config" in the user's home folder ($HOME, or
// the home folder of the user database when that is unset). Empty when the host names none. The
// folder need not exist yet.
std::string UserConfigDirectory();

// Lets the process hold as many open files as the host allows it (the soft limit raised to the
// hard one): a walk keeps one directory open on each side for every level of a deep tree.
void RaiseOpenFileLimit();

}  // namespace platform
