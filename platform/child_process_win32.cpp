// A command of the user's run on Windows: started suspended, put into a job object of its own
// before it runs, waited for with a time limit, and ended with everything in its job when the
// time is up.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/nt_file_win32.h"
#include "platform/process.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

using win32::WideFromUtf8;

// One item of a command line as the C runtime of the started program splits it back.
std::wstring QuotedItem(const std::wstring& item) {
  if (!item.empty() && item.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return item;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : item) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The program's environment block with `added` in place of variables of the same names (names
// compared without regard to case), sorted by name as the host keeps it.
std::wstring EnvironmentBlock(const std::vector<EnvironmentVariable>& added) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring item = entry;
      const std::wstring name = item.substr(0, item.find(L'=', 1));
      bool replaced = false;
      for (const EnvironmentVariable& variable : added)
        replaced = replaced || SameName(WideFromUtf8(variable.name), name);
      if (!replaced)
        entries.push_back(item);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const EnvironmentVariable& variable : added)
    entries.push_back(WideFromUtf8(variable.name) + L"=" + WideFromUtf8(variable.value));
  std::stable_sort(
      entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
      });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

CommandOutcome RunCommandWithin(const std::vector<std::string>& items,
                                const std::vector<EnvironmentVariable>& environment, int limitMs) {
  CommandOutcome outcome;
  if (items.empty() || items[0].empty()) {
    outcome.reason = win32::ReasonOfWin32Error(ERROR_FILE_NOT_FOUND);
    return outcome;
  }
  std::wstring line;
  for (const std::string& item : items) {
    if (!line.empty())
      line += L' ';
    line += QuotedItem(WideFromUtf8(item));
  }
  std::wstring block = EnvironmentBlock(environment);

  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  // Standard input empty, standard output and error the program's own; no window of its own
  // where the program has no console to share.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  if (GetConsoleWindow() == nullptr)
    flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                      block.data(), nullptr, &startup, &process);
  const DWORD startError = GetLastError();
  if (input != INVALID_HANDLE_VALUE)
    CloseHandle(input);
  if (!started) {
    if (job != nullptr)
      CloseHandle(job);
    outcome.reason = win32::ReasonOfWin32Error(startError);
    return outcome;
  }
  if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
    // Already in a job that allows no other (an old Windows): the process alone is ended.
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limitMs)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.kind = CommandOutcome::Kind::Exited;
    outcome.code = static_cast<int>(code);
  } else {
    if (job != nullptr)
      TerminateJobObject(job, 1);
    else
      TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
    outcome.kind = CommandOutcome::Kind::TimedOut;
  }
  CloseHandle(process.hProcess);
  if (job != nullptr)
    CloseHandle(job);  // what a command that ended in time left running goes on, as on POSIX
  return outcome;
}

}  // namespace platform
