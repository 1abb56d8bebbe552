// The running process as the host describes it.
#pragma once

#include <string>

namespace platform {

// The full path of the program's own file; empty when the host cannot tell.
std::string ProgramPath();

}  // namespace platform
