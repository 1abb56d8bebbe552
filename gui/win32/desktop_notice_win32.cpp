// The desktop notice on Windows: a balloon of the notification area, shown by a short-lived
// process of the program's own file, so that the run that asks for it ends at once.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "gui/desktop_notice.h"
#include "gui/win32/desktop_notice_win32.h"
#include "platform/process.h"
#include "platform/text_win32.h"

namespace gui {

namespace win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

// Callback message the notification icon sends to the window; the low word of its lParam carries
// the balloon event, which NoticeWindowProcedure reads.
constexpr UINT kIconMessage = WM_APP + 1;
// Id of the one timer set on the notice window; the window procedure checks it so other timer
// messages go to DefWindowProcW.
constexpr UINT_PTR kEndTimer = 1;

// `text` in at most `units` UTF-16 units: whole lines where they fit, else cut, with "…".
std::string Fitted(const std::string& text, size_t units) {
  std::wstring wide = WideFromUtf8(text);
  if (wide.size() <= units)
    return text;
  // Keeps units - 1 so the appended "…" (one UTF-16 unit) brings the result to exactly `units`;
  // e.g. 80 units into 63 keeps 62, plus "…".
  wide.resize(units - 1);
  const size_t lineEnd = wide.rfind(L'\n');
  // With a newline at index 40, the text keeps units 0 through 40 (the whole lines) and then gets
  // "…", so 42 units. A newline at index 0 is not used, because it would leave no text.
  if (lineEnd != std::wstring::npos && lineEnd > 0)
    wide.resize(lineEnd + 1);
  else if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
    wide.pop_back();  // never half a character
  return Utf8FromWide(wide + L"…");
}

class Host final : public NoticeHost {
 public:
  // Reads the flags of the process's window station. Only a visible station counts, and any failed
  // call counts as not interactive.
  bool InteractiveDesktop() override {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD size = 0;
    return station != nullptr &&
           GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &size) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
  }

  bool StartDetached(const std::vector<std::string>& parameters) override {
    const std::wstring program = WideFromUtf8(platform::ProgramPath());
    if (program.empty())
      return false;
    // The program path is quoted so spaces in it survive. Parameters go in unquoted, so each must
    // be a single word.
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& parameter : parameters)
      line += L" " + WideFromUtf8(parameter);  // the switch, a number and hexadecimal digits
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    // Tries first to leave the caller's job. Where the job forbids that, this call fails and the
    // second call starts the process inside the job.
    BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                       flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &process);
    if (!started)  // a job that allows no breakaway: the balloon goes with it
      started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                               nullptr, nullptr, &startup, &process);
    if (!started)
      return false;
    // Both handles are closed at once and the child is never waited on, so the asking run can end
    // straight away.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
  }
};

LRESULT CALLBACK NoticeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool balloonGone = message == kIconMessage && (LOWORD(lParam) == NIN_BALLOONTIMEOUT ||
                                                       LOWORD(lParam) == NIN_BALLOONUSERCLICK);
  if ((message == WM_TIMER && wParam == kEndTimer) || balloonGone) {
    // Makes GetMessageW return 0, which ends the loop in RunNoticeProcess.
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void CopyInto(wchar_t* target, size_t units, const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  // Copies at most units - 1 and always terminates. For the 64-unit szInfoTitle that is 63 units,
  // the same as kBalloonTitleUnits.
  wcsncpy(target, wide.c_str(), units - 1);
  target[units - 1] = L'\0';
}

}  // namespace

NoticeHost& HostForNotices() {
  static Host host;
  return host;
}

DesktopNotice FittedToBalloon(const DesktopNotice& notice) {
  // Fitting here cuts at a line with "…" before CopyInto's plain truncation could cut anywhere.
  return {Fitted(notice.title, kBalloonTitleUnits), Fitted(notice.text, kBalloonTextUnits)};
}

bool ShowDesktopNoticeThrough(NoticeHost& host, const DesktopNotice& notice) {
  // Starts no process at all in a hidden window station.
  if (!host.InteractiveDesktop())
    return false;
  return host.StartDetached(NoticeProcessParameters(FittedToBalloon(notice), kBalloonSeconds));
}

}  // namespace win32

bool ShowDesktopNotice(const DesktopNotice& notice) {
  return win32::ShowDesktopNoticeThrough(win32::HostForNotices(), notice);
}

int RunNoticeProcess(const std::vector<std::string>& parameters) {
  DesktopNotice notice;
  int seconds = 0;
  // Returns 2 for unreadable parameters, 1 when the window or icon cannot be made, and 0 after the
  // balloon was shown.
  if (!ReadNoticeProcessParameters(parameters, notice, seconds))
    return 2;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = win32::NoticeWindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"SicharoNotice";
  RegisterClassW(&windowClass);
  // A message-only window: never seen, yet it receives the icon's callbacks and the timer.
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Sicharo", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr, instance, nullptr);
  if (window == nullptr)
    return 1;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uID = 1;
  icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO | NIF_MESSAGE;
  icon.uCallbackMessage = win32::kIconMessage;
  // The program file's own icon, else the host's warning sign.
  const std::wstring program = platform::win32::WideFromUtf8(platform::ProgramPath());
  HICON programIcon = ExtractIconW(instance, program.c_str(), 0);
  // ExtractIconW gives 1 for a file that holds no icons and nullptr when index 0 is absent.
  if (programIcon == reinterpret_cast<HICON>(1))
    programIcon = nullptr;  // not a program file
  icon.hIcon = programIcon != nullptr ? programIcon : LoadIconW(nullptr, IDI_WARNING);
  win32::CopyInto(icon.szTip, sizeof icon.szTip / sizeof icon.szTip[0], "Sicharo");
  win32::CopyInto(icon.szInfoTitle, sizeof icon.szInfoTitle / sizeof icon.szInfoTitle[0],
                  notice.title);
  win32::CopyInto(icon.szInfo, sizeof icon.szInfo / sizeof icon.szInfo[0], notice.text);
  icon.dwInfoFlags = NIIF_WARNING;
  const bool shown = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
  if (shown) {
    // Ends by itself: when the balloon goes, or after its seconds at the latest.
    SetTimer(window, win32::kEndTimer, static_cast<UINT>(seconds) * 1000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
      DispatchMessageW(&message);
    // Removes the icon after the loop so it does not stay in the notification area.
    Shell_NotifyIconW(NIM_DELETE, &icon);
  }
  DestroyWindow(window);
  // Only the extracted icon is destroyed; the shared warning icon from LoadIconW is left alone.
  if (programIcon != nullptr)
    DestroyIcon(programIcon);
  return shown ? 0 : 1;
}

}  // namespace gui
