// The program started as a child process by the end-to-end tests (POSIX): whether it has
// installed its signal handlers, and its exit.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace testing_support {

// Generous: these wait for a state to come about, never for time to pass.
inline constexpr auto kChildPatience = std::chrono::seconds(120);

// Whether the process has its own handler for `signal` (the "SigCgt" mask the kernel shows).
bool CatchesSignal(pid_t pid, int signal);
// Waits until the process has installed its handler for `signal`; false when it never does.
bool WaitUntilCatching(pid_t pid, int signal);
// The exit code of the child, or -1 when it did not end by itself (it is killed then).
int WaitForExit(pid_t pid);

}  // namespace testing_support
