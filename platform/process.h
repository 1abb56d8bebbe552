// The running process as the host describes it.
#pragma once

#include <string>

namespace platform {

// The full path of the program's own file; empty when the host cannot tell.
std::string ProgramPath();

// Lets the process hold as many open files as the host allows it (the soft limit raised to the
// hard one): a walk keeps one directory open on each side for every level of a deep tree.
void RaiseOpenFileLimit();

}  // namespace platform
