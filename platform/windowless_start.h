// Scheduled runs on Windows without a console window. The program is a console program, so that a
// command prompt or a script waits for it and gets its exit code; a console program that the Task
// Scheduler starts gets a console window of its own, shown for as long as it runs. The schedule's
// task therefore starts a small program without a console, kWindowlessStarter, which lies beside
// the program: it starts the program with its own arguments and a console that has no window, waits
// for it and ends with its exit code, so that the Task Scheduler shows the run's result.
#pragma once

#include <string_view>

namespace platform {

inline constexpr char kWindowlessStarter[] = "sicharow.exe";
// The program the starter starts, in the starter's own folder.
inline constexpr char kStartedProgram[] = "sicharo.exe";

// The rest of a Windows command line after the program's own name, as Windows finds that name: a
// name that begins with a quote runs to the next quote, any other to the first blank or tab; the
// blanks and tabs after it are not part of the rest. Everything else is passed on as it stands.
std::wstring_view ArgumentsAfterProgramName(std::wstring_view commandLine);

#ifdef _WIN32
// The starter: starts kStartedProgram from the starter's folder with the starter's arguments and
// no console window, in a job object that ends it when the starter is ended (the Task Scheduler
// ending the task), and returns its exit code; 255 when it cannot be started (the Task
// Scheduler shows that as the task's last result).
int StartWithoutConsoleWindow();
#endif

}  // namespace platform
