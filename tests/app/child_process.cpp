/*
 * Tells whether a child process has installed a handler for a signal by reading its caught-signal
 * mask from /proc, and waits for that or for its exit by polling every 5 ms until kChildPatience
 * runs out; a child still running then is killed and reaped.
 */
#include "app/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.h"

namespace testing_support {

using Clock = std::chrono::steady_clock;

bool CatchesSignal(pid_t pid, int signal) {
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:");
  if (at == std::string::npos)
    return false;
  // The mask after "SigCgt:" is hexadecimal, and bit n-1 stands for signal n: SIGTERM (15) is bit
  // 14.
  const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (signal - 1)) & 1u;
}

bool WaitUntilCatching(pid_t pid, int signal) {
  const auto deadline = Clock::now() + kChildPatience;
  while (!CatchesSignal(pid, signal)) {
    if (Clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int WaitForExit(pid_t pid) {
  const auto deadline = Clock::now() + kChildPatience;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
