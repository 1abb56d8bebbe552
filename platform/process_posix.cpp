#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace platform {

std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
      return std::string();
    if (static_cast<size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ScheduledProgramPath() {
  return ProgramPath();
}

bool IsInstalledProgram(const std::string& programPath) {
  const size_t slash = programPath.rfind('/');
  if (slash == std::string::npos)
    return false;
  const std::string marker = programPath.substr(0, slash + 1) + kInstalledMarker;
  struct stat status {};
  return ::stat(marker.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> CommandLineParameters(int argc, char** argv) {
  if (argc <= 1)
    return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void LeaveOwnConsole() {}

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The user's home folder: $HOME when set, else the entry of the user database.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
    return home;
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return std::string();
}

// The folder that the XDG variable `variable` names, else `belowHome` in the user's home folder.
// A relative value of the variable is to be ignored, as is an empty one.
std::string UserDirectory(const char* variable, const char* belowHome) {
  const char* named = std::getenv(variable);
  if (named != nullptr && named[0] == '/')
    return WithoutTrailingSlashes(named);
  std::string home = HomeDirectory();
  if (home.empty() || home.front() != '/')
    return std::string();
  home = WithoutTrailingSlashes(home);
  return (home == "/" ? "" : home) + belowHome;
}

}  // namespace

std::string UserConfigDirectory() {
  return UserDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string UserStateDirectory() {
  return UserDirectory("XDG_STATE_HOME", "/.local/state");
}

void RaiseOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

namespace {

void WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(descriptor, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void WriteStandardError(std::string_view text) {
  WriteAll(STDERR_FILENO, text);
}

void WriteStandardOutput(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
}

// ---- Stop requests ----
//
// The handler only touches lock-free atomics and writes one byte into a pipe; a watcher thread
// reads the pipe and calls the program's hook, outside the handler.

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr char kRequestByte = 1;
constexpr char kEndWatchingByte = 0;

static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> pendingRequest{0};  // the signal not taken yet
std::atomic<int> requestCount{0};    // requests since the signals were installed
std::atomic<void (*)()> requestHook{nullptr};
// Made once and kept for the process's life, so that a handler that runs while the signals are
// being removed never writes into a descriptor that has been closed or reused. The write end does
// not block: a handler never waits.
int wakePipe[2] = {-1, -1};

// Each watcher ends once this has moved on from the value it was started with: its end does not
// depend on a byte reaching it through the pipe.
std::atomic<unsigned> watchGeneration{0};
// For tests: the error that every write to the pipe fails with (0: none).
std::atomic<int> injectedWriteError{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// One byte into the pipe, as write(2) reports it; safe in a signal handler.
ssize_t WriteToWakePipe(char byte) {
  if (const int error = injectedWriteError.load(); error != 0) {
    errno = error;
    return -1;
  }
  return write(wakePipe[1], &byte, 1);
}

std::mutex installMutex;         // Install and Remove
std::thread* watcher = nullptr;  // running while installed
struct sigaction previous[3];    // what each signal did before
bool caught[3] = {false, false, false};

void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (requestCount.fetch_add(1) > 0)
    _exit(128 + signal);  // the second request: at once
  pendingRequest.store(signal);
  // A byte that cannot be written (a full pipe) wakes nobody, but the request stays noted: the
  // main loop looks at it before each wait.
  [[maybe_unused]] ssize_t written = WriteToWakePipe(kRequestByte);
  errno = savedErrno;
}

void WatchStopRequests(unsigned generation) {
  for (;;) {
    char byte = kEndWatchingByte;
    const ssize_t n = read(wakePipe[0], &byte, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || watchGeneration.load() != generation)
      return;
    if (void (*hook)() = requestHook.load())
      hook();
  }
}

bool MakeWakePipe() {
  if (wakePipe[0] >= 0)
    return true;
  if (pipe2(wakePipe, O_CLOEXEC) != 0)
    return false;
  fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
  return true;
}

}  // namespace

void InstallStopSignals(void (*onRequest)()) {
  std::lock_guard<std::mutex> lock(installMutex);
  requestHook.store(onRequest);
  if (watcher != nullptr || !MakeWakePipe())
    return;
  pendingRequest.store(0);
  requestCount.store(0);
  watcher = new std::thread(WatchStopRequests, watchGeneration.load());
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals)
    sigaddset(&action.sa_mask, signal);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    caught[i] = false;
    // A signal that the program was started to ignore (nohup, a background job) stays ignored.
    if (sigaction(kStopSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
      continue;
    caught[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
  }
}

void FailStopPipeWrites(int error) {
  injectedWriteError.store(error);
}

int TakeStopRequest() {
  return pendingRequest.exchange(0);
}

void RemoveStopSignals() {
  std::lock_guard<std::mutex> lock(installMutex);
  if (watcher == nullptr)
    return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (caught[i])
      sigaction(kStopSignals[i], &previous[i], nullptr);
    caught[i] = false;
  }
  watchGeneration.fetch_add(1);
  ssize_t written;
  while ((written = WriteToWakePipe(kEndWatchingByte)) < 0 && errno == EINTR) {
  }
  // The watcher is waited for only when the byte that wakes it went in. Otherwise (a full pipe, a
  // broken one) it is let go: it ends at the next byte it reads, does nothing more, and the end of
  // the process takes it; nobody waits for it.
  if (written == 1)
    watcher->join();
  else
    watcher->detach();
  delete watcher;
  watcher = nullptr;
  requestHook.store(nullptr);
}

}  // namespace platform
