// The windowless starter of scheduled runs on Windows.
#include <windows.h>

#include <string>

#include "platform/process.h"
#include "platform/text_win32.h"
#include "platform/windowless_start.h"

namespace platform {

int StartWithoutConsoleWindow() {
  constexpr int kNotStarted = 255;
  std::wstring program = win32::WideFromUtf8(ProgramPath());
  const size_t slash = program.find_last_of(L"\\/");
  if (slash == std::wstring::npos)
    return kNotStarted;
  program = program.substr(0, slash + 1) + win32::WideFromUtf8(kStartedProgram);
  std::wstring line = L"\"" + program + L"\"";
  const std::wstring_view arguments = ArgumentsAfterProgramName(GetCommandLineW());
  if (!arguments.empty())
    line += L" " + std::wstring(arguments);

  // The run ends with the starter: the Task Scheduler ends a task by ending the process it
  // started. What the run starts itself (the notice of a failed run, a command after the run)
  // is not held by this job and outlives it as it would outlive a run started by hand.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job);
      job = nullptr;
    }
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // A console of its own without a window: standard error has somewhere to go, nobody sees it.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process)) {
    if (job != nullptr)
      CloseHandle(job);
    return kNotStarted;
  }
  // Where the starter already runs in a job that allows no other (before Windows 8), the run
  // goes without one.
  if (job != nullptr)
    AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (job != nullptr)
    CloseHandle(job);
  return static_cast<int>(code);
}

}  // namespace platform
