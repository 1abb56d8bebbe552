// A command of the user's run on POSIX: spawned without a shell into a process group of its own,
// waited for with a time limit, and ended with its whole group when the time is up.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  struct timespec pause {};
  pause.tv_sec = ms / 1000;
  pause.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The program's environment with `added` put in place of variables of the same names.
std::vector<std::string> MergedEnvironment(const std::vector<EnvironmentVariable>& added) {
  std::vector<std::string> merged;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string item = *entry;
    const std::string name = item.substr(0, item.find('='));
    bool replaced = false;
    for (const EnvironmentVariable& variable : added)
      replaced = replaced || variable.name == name;
    if (!replaced)
      merged.push_back(item);
  }
  for (const EnvironmentVariable& variable : added)
    merged.push_back(variable.name + "=" + variable.value);
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

CommandOutcome Ended(int status) {
  CommandOutcome outcome;
  if (WIFSIGNALED(status)) {
    outcome.kind = CommandOutcome::Kind::Signalled;
    outcome.code = WTERMSIG(status);
  } else {
    outcome.kind = CommandOutcome::Kind::Exited;
    outcome.code = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace

CommandOutcome RunCommandWithin(const std::vector<std::string>& items,
                                const std::vector<EnvironmentVariable>& environment, int limitMs) {
  CommandOutcome outcome;
  if (items.empty() || items[0].empty()) {
    outcome.reason = strerror(ENOENT);
    return outcome;
  }
  std::vector<std::string> arguments = items;
  std::vector<std::string> variables = MergedEnvironment(environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);

  // A group of its own (so that the time limit ends whatever it starts), the signals as a fresh
  // program has them, standard input empty, and no other descriptor of the program's (the job
  // file, the stop pipe, the toolkit's) past standard output and error.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
    sigaddset(&stopSignals, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &stopSignals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    outcome.reason = strerror(failed);
    return outcome;
  }

  const int64_t deadline = NowMs() + limitMs;
  int pause = 1;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child)
      return Ended(status);
    if (ended < 0 && errno != EINTR) {
      outcome.reason = strerror(errno);
      return outcome;
    }
    if (NowMs() >= deadline)
      break;
    SleepMs(pause);
    pause = pause < 50 ? pause * 2 : 50;
  }
  kill(-child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.kind = CommandOutcome::Kind::TimedOut;
  return outcome;
}

}  // namespace platform
