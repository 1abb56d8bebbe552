// The running process on Windows.
#include <windows.h>
// after windows.h
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/text_win32.h"
#include "platform/windowless_start.h"

namespace platform {

using win32::Utf8FromWide;
using win32::WideFromUtf8;

std::string ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0)
      return std::string();
    if (n < buffer.size())
      return Utf8FromWide(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768)
      return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ScheduledProgramPath() {
  const std::string program = ProgramPath();
  const size_t slash = program.find_last_of("\\/");
  if (slash == std::string::npos)
    return program;
  const std::string starter = program.substr(0, slash + 1) + kWindowlessStarter;
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(starter).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return program;
  return starter;
}

bool IsInstalledProgram(const std::string& programPath) {
  const std::wstring program = WideFromUtf8(programPath);
  for (const KNOWNFOLDERID& id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
    PWSTR known = nullptr;
    std::wstring folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK && known != nullptr)
      folder = known;
    CoTaskMemFree(known);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
      folder.pop_back();
    if (folder.empty() || program.size() <= folder.size() + 1 || program[folder.size()] != L'\\')
      continue;
    if (CompareStringOrdinal(program.data(), static_cast<int>(folder.size()), folder.data(),
                             static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL)
      return true;
  }
  return false;
}

std::vector<std::string> CommandLineParameters(int, char**) {
  // The raw command line, split as the program has always split it (not by the C runtime's rules,
  // under which a backslash before a quote escapes it: "D:\Daten\" would swallow the quote).
  std::vector<std::string> items = SplitCommandLine(Utf8FromWide(GetCommandLineW()));
  if (!items.empty())
    items.erase(items.begin());  // the program's own path
  return items;
}

namespace {

// The folder in the environment variable `name` when it is a full path, else the shell's known
// folder `id`; without a separator at its end.
std::string KnownUserFolder(const wchar_t* name, const KNOWNFOLDERID& id) {
  std::wstring value(MAX_PATH, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (n >= value.size()) {
    value.resize(n);
    n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  }
  std::string folder;
  if (n > 0 && n < value.size())
    folder = Utf8FromWide(std::wstring_view(value.data(), n));
  const bool fullPath =
      (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) ||
      folder.starts_with("\\\\");
  if (!fullPath) {
    folder.clear();
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK && known != nullptr)
      folder = Utf8FromWide(known);
    CoTaskMemFree(known);
  }
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
    folder.pop_back();
  return folder;
}

}  // namespace

std::string UserConfigDirectory() {
  // %APPDATA% as the user's environment gives it; the shell's roaming application-data folder
  // when it is unset or not a full path.
  return KnownUserFolder(L"APPDATA", FOLDERID_RoamingAppData);
}

std::string UserStateDirectory() {
  // %LOCALAPPDATA%, else the shell's local application-data folder.
  return KnownUserFolder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
}

void RaiseOpenFileLimit() {
  // Windows limits handles per process only by memory: nothing to raise.
}

void LeaveOwnConsole() {
  // The program is a console program, so that a command prompt or a script waits for it and gets
  // its exit code and its standard error. Started from the Explorer, it gets a console of its own,
  // the only process in it: that one is given up, and its window goes.
  DWORD processes[2];
  if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1)
    FreeConsole();
}

namespace {

void WriteTo(DWORD stream, std::string_view text) {
  HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
    return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows every character of the wide text.
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // A file or a pipe gets the bytes of the ANSI code page, like the program's other text files.
  std::string bytes;
  CodePageFromUtf8(text, bytes);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0)
      return;
    rest.remove_prefix(written);
  }
}

}  // namespace

void WriteStandardError(std::string_view text) {
  WriteTo(STD_ERROR_HANDLE, text);
}

void WriteStandardOutput(std::string_view text) {
  WriteTo(STD_OUTPUT_HANDLE, text);
}

// ---- Stop requests ----
//
// The console control events arrive on a thread that the system starts for each event, so the
// handler may call the program's hook itself. Each event is reported by the number of the POSIX
// signal it stands for, so that the program treats both hosts alike: Ctrl+C and Ctrl+Break as
// SIGINT (2), closing the console window as SIGHUP (1), a logoff or a shutdown as SIGTERM (15).

namespace {

constexpr int kSignalHangUp = 1;
constexpr int kSignalInterrupt = 2;
constexpr int kSignalTerminate = 15;

std::atomic<int> pendingRequest{0};  // the request not taken yet
std::atomic<int> requestCount{0};    // requests since the handler was installed
std::atomic<void (*)()> requestHook{nullptr};
std::atomic<bool> installed{false};
std::mutex installMutex;  // Install and Remove

BOOL WINAPI OnControlEvent(DWORD event) {
  int request = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      request = kSignalInterrupt;
      break;
    case CTRL_CLOSE_EVENT:
      request = kSignalHangUp;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      request = kSignalTerminate;
      break;
    default:
      return FALSE;
  }
  if (!installed.load())
    return FALSE;
  if (requestCount.fetch_add(1) > 0)
    ExitProcess(static_cast<UINT>(128 + request));  // the second request: at once
  pendingRequest.store(request);
  if (void (*hook)() = requestHook.load())
    hook();
  if (request != kSignalInterrupt) {
    // After a close, logoff or shutdown event the system ends the process as soon as the handler
    // returns. Holding the handler lets the program end in its normal order (within the time the
    // system grants); the process then ends with the program's own exit code.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void InstallStopSignals(void (*onRequest)()) {
  std::lock_guard<std::mutex> lock(installMutex);
  requestHook.store(onRequest);
  if (installed.load())
    return;
  pendingRequest.store(0);
  requestCount.store(0);
  installed.store(SetConsoleCtrlHandler(OnControlEvent, TRUE) != FALSE);
}

int TakeStopRequest() {
  return pendingRequest.exchange(0);
}

void RemoveStopSignals() {
  std::lock_guard<std::mutex> lock(installMutex);
  if (!installed.load())
    return;
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  installed.store(false);
  requestHook.store(nullptr);
}

}  // namespace platform
