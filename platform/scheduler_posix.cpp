// The Linux scheduler: a systemd user timer and service per job file where a systemd user manager
// runs (enabled and read back with `systemctl --user`, lingering read with `loginctl`), else one
// marked line in the user's crontab (`crontab -l`, `crontab -`). The commands are run without a
// shell and looked up in PATH.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/schedule.h"
#include "platform/scheduler.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kCommandLimitMs = 30000;

struct Captured {
  bool started = false;
  int exitCode = -1;
  std::string out;
  std::string err;
};

int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Runs `items` (looked up in PATH) with `input` on its standard input and its standard output and
// error taken; ended when it is still running after kCommandLimitMs.
Captured Run(const std::vector<std::string>& items, const std::string& input = {}) {
  Captured result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> texts = items;
  std::vector<char*> argv;
  for (std::string& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]), close(out[1]), close(err[1]);
  if (spawned != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    result.err = strerror(spawned);
    return result;
  }
  result.started = true;
  // A command that ends before it has read its input makes the write fail with EPIPE rather than
  // end the program: SIGPIPE is held back on this thread and taken afterwards.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  size_t written = 0;
  // Written only as far as the pipe takes it at once, so that a command that answers before it
  // has read all its input never holds both sides up.
  int inFd = in[1];
  fcntl(inFd, F_SETFL, fcntl(inFd, F_GETFL) | O_NONBLOCK);
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  const int64_t deadline = NowMs() + kCommandLimitMs;
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen || inFd >= 0) && NowMs() < deadline) {
    struct pollfd fds[3] = {
        {outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}, {inFd, POLLOUT, 0}};
    const int ready = poll(fds, 3, static_cast<int>(deadline - NowMs()));
    if (ready < 0 && errno != EINTR)
      break;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0)
        continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0)
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        (i == 0 ? outOpen : errOpen) = false;
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(inFd, input.data() + written, input.size() - written);
      if (put > 0)
        written += static_cast<size_t>(put);
      if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0)
    close(inFd);
  const struct timespec noWait {};
  while (sigtimedwait(&pipeSignal, nullptr, &noWait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(out[0]), close(err[0]);
  if (outOpen || errOpen)
    kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) && !(outOpen || errOpen) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// Why a command failed, for a box.
std::string Failed(const std::vector<std::string>& items, const Captured& run) {
  std::string command;
  for (const std::string& item : items)
    command += (command.empty() ? "" : " ") + item;
  if (!run.started)
    return "„" + command + "“ konnte nicht gestartet werden: " + run.err;
  std::string why = "„" + command + "“ ist gescheitert";
  const std::string reason = FirstLine(run.err);
  return reason.empty() ? why + "." : why + ": " + reason;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& exists) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  exists = fd >= 0;
  if (fd < 0)
    return errno == ENOENT;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// Writes `text` to `path` under a temporary name first, then renames it into place.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    written = put > 0;
    done += written ? static_cast<size_t>(put) : 0;
  }
  if (fd >= 0 && (fsync(fd) != 0 || close(fd) != 0))
    written = false;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    why = path + ": " + strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      return true;
  }
}

bool IsMarkedUnit(const std::string& text) {
  return text.rfind(kUnitMark, 0) == 0;
}

class PosixScheduler : public Scheduler {
 public:
  explicit PosixScheduler(std::string unitDirectory) : unitDirectory_(std::move(unitDirectory)) {}

  SchedulerFacts Facts() override {
    SchedulerFacts facts;
    if (HasUserManager()) {
      facts.catchesUp = true;
      facts.atLogon = true;
      const std::string user = UserName();
      const Captured linger = Run({"loginctl", "show-user", user, "--property=Linger", "--value"});
      facts.runsLoggedOut = linger.exitCode == 0 && FirstLine(linger.out) == "yes";
      // Short lines: the dialog shows each on one line of its own.
      facts.how = "Ein systemd-Timer des Benutzers startet die Läufe.";
      if (!facts.runsLoggedOut)
        facts.advice = "Auch ohne Anmeldung: „loginctl enable-linger " + user + "“";
    } else if (Run({"crontab", "-l"}).started) {
      facts.runsLoggedOut = true;
      facts.how = "Eine Zeile in der crontab des Benutzers startet die Läufe.";
    } else {
      facts.how = "Weder systemd (Benutzer) noch cron ist hier verfügbar.";
    }
    return facts;
  }

  bool Read(const std::string& jobFilePath, Schedule& schedule, std::string& why) override {
    schedule = Schedule{};
    if (!HasUserManager())
      return ReadCrontab(jobFilePath, schedule, why, nullptr);
    const std::string name = ScheduleName(jobFilePath);
    std::string timer, service;
    bool timerExists = false, serviceExists = false;
    if (!ReadWholeFile(UnitPath(name + ".timer"), timer, timerExists) ||
        !ReadWholeFile(UnitPath(name + ".service"), service, serviceExists)) {
      why = unitDirectory_ + ": " + strerror(errno);
      return false;
    }
    if (timerExists && IsMarkedUnit(timer) && IsEnabled(name + ".timer")) {
      if (!ScheduleFromTimer(timer, schedule)) {
        why = UnitPath(name + ".timer") + ": Der Zeitplan darin ist unbekannt.";
        return false;
      }
    } else if (serviceExists && IsMarkedUnit(service) && ServiceStartsAtLogon(service) &&
               IsEnabled(name + ".service")) {
      schedule.kind = ScheduleKind::AtLogon;
    }
    // A crontab line made while no user manager ran still starts its runs.
    if (schedule.kind == ScheduleKind::None)
      return ReadCrontab(jobFilePath, schedule, why, nullptr);
    return true;
  }

  bool Apply(const std::string& programPath, const std::string& jobFilePath,
             const Schedule& schedule, std::string& why) override {
    // With a user manager the units hold the schedule; a crontab line made while none ran is
    // taken out once they do, so that no run is started twice.
    if (HasUserManager())
      return ApplyUnits(programPath, jobFilePath, schedule, why) &&
             ApplyCrontab(programPath, jobFilePath, Schedule{}, why);
    if (!Run({"crontab", "-l"}).started) {
      why = "Weder systemd (Benutzer) noch cron ist hier verfügbar.";
      return false;
    }
    return ApplyCrontab(programPath, jobFilePath, schedule, why);
  }

 private:
  std::string UnitPath(const std::string& unit) const { return unitDirectory_ + "/" + unit; }

  static std::string UserName() {
    const struct passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : std::to_string(getuid());
  }

  static bool HasUserManager() {
    return Run({"systemctl", "--user", "show-environment"}).exitCode == 0;
  }

  static bool IsEnabled(const std::string& unit) {
    const Captured run = Run({"systemctl", "--user", "is-enabled", unit});
    return run.exitCode == 0 && FirstLine(run.out) == "enabled";
  }

  static bool Systemctl(const std::vector<std::string>& arguments, std::string& why) {
    std::vector<std::string> items = {"systemctl", "--user"};
    items.insert(items.end(), arguments.begin(), arguments.end());
    const Captured run = Run(items);
    if (run.exitCode == 0)
      return true;
    why = Failed(items, run);
    return false;
  }

  bool ApplyUnits(const std::string& programPath, const std::string& jobFilePath,
                  const Schedule& schedule, std::string& why) {
    const std::string name = ScheduleName(jobFilePath);
    std::string serviceText, timerText;
    if (schedule.kind != ScheduleKind::None) {
      if (!ServiceUnitText(programPath, jobFilePath, schedule, serviceText)) {
        why = "Der Pfad des Programms oder der Job-Datei kann nicht in einer Unit-Datei stehen.";
        return false;
      }
      if (schedule.kind != ScheduleKind::AtLogon) {
        if (CrontabLine(programPath, jobFilePath, schedule).empty()) {
          why = "Dieser Zeitplan ist ungültig.";
          return false;
        }
        timerText = TimerUnitText(jobFilePath, schedule);
      }
    }
    // What the program made before is taken away first; a file of that name that the program did
    // not write is left alone and the schedule not applied.
    for (const std::string& unit : {name + ".timer", name + ".service"}) {
      std::string text;
      bool exists = false;
      if (!ReadWholeFile(UnitPath(unit), text, exists)) {
        why = UnitPath(unit) + ": " + strerror(errno);
        return false;
      }
      if (!exists)
        continue;
      if (!IsMarkedUnit(text)) {
        why = UnitPath(unit) + " ist nicht von Sicharo und bleibt, wie sie ist.";
        return false;
      }
      // A timer is stopped as well; a run that its service has under way is left to end.
      const bool isTimer = unit == name + ".timer";
      if (isTimer && !Systemctl({"disable", "--now", unit}, why))
        return false;
      if (!isTimer && ServiceStartsAtLogon(text) && !Systemctl({"disable", unit}, why))
        return false;
      if (unlink(UnitPath(unit).c_str()) != 0 && errno != ENOENT) {
        why = UnitPath(unit) + ": " + strerror(errno);
        return false;
      }
    }
    if (schedule.kind == ScheduleKind::None)
      return Systemctl({"daemon-reload"}, why);
    if (!MakeDirectories(unitDirectory_)) {
      why = unitDirectory_ + ": " + strerror(errno);
      return false;
    }
    if (!WriteWholeFile(UnitPath(name + ".service"), serviceText, why))
      return false;
    if (!timerText.empty() && !WriteWholeFile(UnitPath(name + ".timer"), timerText, why))
      return false;
    if (!Systemctl({"daemon-reload"}, why))
      return false;
    if (schedule.kind == ScheduleKind::AtLogon)
      return Systemctl({"enable", name + ".service"}, why);
    return Systemctl({"enable", "--now", name + ".timer"}, why);
  }

  // The user's crontab: true with `*text` (when given) and the schedule of the marked line; a
  // user without a crontab has an empty one. Anything else that `crontab -l` says is a failure,
  // so that a crontab that could not be read is never written over.
  static bool ReadCrontab(const std::string& jobFilePath, Schedule& schedule, std::string& why,
                          std::string* text) {
    const std::vector<std::string> items = {"crontab", "-l"};
    const Captured run = Run(items);
    if (!run.started) {
      schedule = Schedule{};
      return true;
    }
    std::string crontab;
    if (run.exitCode == 0) {
      crontab = run.out;
    } else if (run.err.find("no crontab") == std::string::npos) {
      why = Failed(items, run);
      return false;
    }
    if (!ScheduleFromCrontab(crontab, jobFilePath, schedule)) {
      why = "Die Zeile von Sicharo in der crontab hat einen unbekannten Zeitplan.";
      return false;
    }
    if (text != nullptr)
      *text = crontab;
    return true;
  }

  static bool ApplyCrontab(const std::string& programPath, const std::string& jobFilePath,
                           const Schedule& schedule, std::string& why) {
    std::string line;
    if (schedule.kind == ScheduleKind::AtLogon) {
      why = "cron kann keinen Lauf bei der Anmeldung starten.";
      return false;
    }
    if (schedule.kind != ScheduleKind::None) {
      line = CrontabLine(programPath, jobFilePath, schedule);
      if (line.empty()) {
        why = "Dieser Zeitplan oder ein Pfad kann nicht in der crontab stehen.";
        return false;
      }
    }
    std::string crontab;
    Schedule held;
    if (!ReadCrontab(jobFilePath, held, why, &crontab))
      return false;
    const std::string changed = ReplaceCrontabLine(crontab, jobFilePath, line);
    if (changed == crontab)
      return true;
    const std::vector<std::string> items = {"crontab", "-"};
    const Captured run = Run(items, changed);
    if (run.exitCode == 0)
      return true;
    why = Failed(items, run);
    return false;
  }

  std::string unitDirectory_;
};

}  // namespace

std::unique_ptr<Scheduler> MakeUnitScheduler(const std::string& unitDirectory) {
  return std::make_unique<PosixScheduler>(unitDirectory);
}

std::unique_ptr<Scheduler> MakeHostScheduler() {
  return MakeUnitScheduler(UserConfigDirectory() + "/systemd/user");
}

}  // namespace platform
