// The running process as the host describes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The full path of the program's own file; empty when the host cannot tell.
std::string ProgramPath();

// The program that a schedule of the host's scheduler starts: on Windows the windowless starter
// beside the program (platform/windowless_start.h) when it is there, else the program itself.
std::string ScheduledProgramPath();

// The parameters the program was started with, in UTF-8, without the program's own path. On
// POSIX they are `argv` after its first item; on Windows the process's command line is split by
// the program's own rules (runs of spaces separate items; an item that begins with a quote runs to
// the next quote; backslashes are plain characters).
std::vector<std::string> CommandLineParameters(int argc, char** argv);

// The items of a command line as one text, split by the program's own rules, the program's path
// included: runs of spaces (not tabs) separate items; an item that begins with a quote runs to the
// next quote or the end of the line, without either quote, and the character after the closing
// quote starts the next item; quotes inside any other item belong to it. Backslashes are plain.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The name of the program's own folder inside UserConfigDirectory().
#ifdef _WIN32
inline constexpr char kProgramConfigFolder[] = "Sicharo";
#else
inline constexpr char kProgramConfigFolder[] = "sicharo";
#endif

// Whether the program at `programPath` is installed, so that it keeps no file of its own beside
// itself (a copy that runs from its own folder, a build tree or an unpacked portable folder, is
// not). On POSIX the package installs the marker kInstalledMarker below the prefix the program
// lies in: <prefix>/share/sicharo/installed beside <prefix>/bin/sicharo, found from the program's
// folder, so that a package unpacked below another root counts too. On Windows, where no package
// leaves a marker, the program is installed when it lies in a "Program Files" folder of the host
// (the 64-bit or the 32-bit one), compared without regard to case.
bool IsInstalledProgram(const std::string& programPath);
#ifndef _WIN32
// The marker's path relative to the program's folder.
inline constexpr char kInstalledMarker[] = "../share/sicharo/installed";
#endif

// The folder in which the user's programs keep their settings, without a separator at its end:
// $XDG_CONFIG_HOME when that is a full path, else ".config" in the user's home folder ($HOME, or
// the home folder of the user database when that is unset); on Windows %APPDATA% (the roaming
// application-data folder). Empty when the host names none. The folder need not exist yet.
std::string UserConfigDirectory();

// The folder in which the user's programs keep what they note of their own past (histories, logs),
// without a separator at its end: $XDG_STATE_HOME when that is a full path, else ".local/state" in
// the user's home folder; on Windows %LOCALAPPDATA% (the local application-data folder). Empty when
// the host names none. The folder need not exist yet.
std::string UserStateDirectory();

// Lets the process hold as many open files as the host allows it (the soft limit raised to the
// hard one): a walk keeps one directory open on each side for every level of a deep tree.
void RaiseOpenFileLimit();

// An interactive start: on Windows a console that the host made for this program alone (it was
// started from the Explorer, not from a command prompt or a script) is given up, so that no empty
// console window stands beside the program's windows. A console shared with others stays, and so
// do standard output and error when they go to files or pipes. Nothing elsewhere.
void LeaveOwnConsole();

// Writes `text` to the process's standard error at once, unbuffered, in one piece where the host
// allows (a line from one thread is never split by a line from another), and without any lock of
// the program's own: a thread held up by a full pipe does not hold up another that writes too.
void WriteStandardError(std::string_view text);
// As WriteStandardError, to the process's standard output. On Windows a console shows every
// character; a file or a pipe gets the bytes of the ANSI code page (both streams alike).
void WriteStandardOutput(std::string_view text);

// ---- Stop requests from outside --------------------------------------------------------------
// The host asks the program to end: on POSIX the signals SIGTERM (a logout, a shutdown, kill),
// SIGINT (Ctrl+C) and SIGHUP (the terminal went away); on Windows the console control events,
// reported by the numbers of those signals: Ctrl+C and Ctrl+Break as SIGINT (2), closing the
// console as SIGHUP (1), a logoff or a shutdown as SIGTERM (15). The first request is only noted,
// for the program to end in its normal order; a second one ends the process at once, with exit code
// 128 plus the request's number.

// Catches the stop requests from now on. `onRequest` (may be null) is called once for each first
// request, on a thread of its own and never inside the signal handler, so it may do anything that
// is safe on any thread (such as waking the event loop). Calling it again only replaces
// `onRequest`.
void InstallStopSignals(void (*onRequest)());

// The number of the stop request that came and was not taken yet (the signal's number), or 0.
// Taking it does not reset the count: any later request is a second one.
int TakeStopRequest();

// The host's own handling again for those requests; stops the thread that InstallStopSignals
// started. Harmless when nothing is installed. Never waits on anything that may not come.
void RemoveStopSignals();

#ifndef _WIN32
// For tests: every later write to the pipe through which the signal handler wakes its watcher
// fails with `error` (as on a full or broken pipe); 0 lets them through again.
void FailStopPipeWrites(int error);
#endif

}  // namespace platform

// ---- A command of the user's, run by the program ---------------------------------------------

namespace platform {

// How a command run by RunCommandWithin ended.
struct CommandOutcome {
  enum class Kind {
    Exited,      // it ended by itself: `code` is its exit code
    NotStarted,  // it could not be started (not found, not a program): `reason` says why
    TimedOut,    // it was still running when its time was up and was ended with all it started
    Signalled,   // POSIX: it was ended by signal `code`
  };
  Kind kind = Kind::NotStarted;
  int code = 0;
  std::string reason;
};

// One variable of a command's environment.
struct EnvironmentVariable {
  std::string name;
  std::string value;
};

// Runs the program `items[0]` with the parameters that follow, without a shell: a name without a
// separator is looked up in the folders of PATH. Its standard input is empty, its standard output
// and error are the program's own; its environment is the program's own with `environment` added
// (replacing a variable of the same name). Waits for its end, at most `limit`; a command still
// running then is ended with everything it started (POSIX: its process group, which it leads;
// Windows: the job object it is put into before it runs). Nothing else of the program's open files
// reaches the command.
CommandOutcome RunCommandWithin(const std::vector<std::string>& items,
                                const std::vector<EnvironmentVariable>& environment, int limitMs);

// Whether the file at `path` (links followed) can be changed by the running user alone: empty
// when so, else why not, in a sentence. POSIX: the file is the user's and neither its group nor
// others may write it, and the folder holding it is the user's or root's and writable by nobody
// else unless it is sticky. Windows: the file's owner is the user (or the Administrators group
// the user is in) and no entry of its access list lets anyone but the user, SYSTEM and the
// Administrators write it, change its access or take it over.
std::string WhyOthersMayChange(const std::string& path);

}  // namespace platform
